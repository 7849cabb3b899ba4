#include "apply/single_image.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "acquisition/remote_fetch.h"
#include "acquisition/transport.h"
#include "apply/relaunch_encoders.h"
#include "flash/layout.h"
#include "flash/partition_writer.h"
#include "shared/image_roles.h"
#include "shared/progress_sink.h"
#include "shared/status_sink.h"
#include "shared/update_request.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/runner.h"
#include "support/test_pause.h"

namespace {

// The roles a single image can be, in the order the type bits are tested: the first
// bit set chooses the one component. Each is fetched into /tmp under its server name.
constexpr uint16_t kComponentOrder[] = {
    UPDATE_TYPE_UIMAGE,        UPDATE_TYPE_PROGRAM,     UPDATE_TYPE_ACTIVEX,
    UPDATE_TYPE_UBOOT,         UPDATE_TYPE_SLAVE_UBOOT, UPDATE_TYPE_SLAVE_KERNEL,
    UPDATE_TYPE_SLAVE_PROGRAM, UPDATE_TYPE_CONFIG,
};

const IMAGE_ROLE_S* ChooseComponent(uint16_t types) {
    for (uint16_t type : kComponentOrder) {
        if ((types & type) != 0) {
            return &UPDATE_Role(type);
        }
    }
    return nullptr;
}

}  // namespace

long long UPDATE_GetFileSize(const char* path) {
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0) {
        return -1;
    }
    return static_cast<long long>(st.st_size);
}

int UPDATE_LoadImage(const UpdateRequest* request) {
    const UpdateRequest& r = *request;
    const IMAGE_ROLE_S* c = ChooseComponent(r.UpdateType);
    const PART_SLOT_S* slot = c != nullptr ? &ActiveLayout->Slots[c->Slot] : nullptr;
    // A component this board has no partition for is as unsupported as no component.
    if (c == nullptr || slot->DevPath == nullptr ||
        ActiveLayout->PartTable[c->PartEntry].PartSize == 0) {
        UPDATE_LOG_CAUSE("not support this type, please check you param!\n");
        return -1;
    }
    const bool config = c->Type == UPDATE_TYPE_CONFIG;
    const TRANSPORT_S* transport = UPDATE_FindTransport(r.TransType);
    const bool fetched = transport != nullptr && transport->ClientFetched;
    const bool inPlace = transport != nullptr && transport->ReadInPlace;
    const std::string fetchedTo = std::string("/tmp/") + c->ServerName;
    std::string server = c->ServerName;
    std::string local = fetchedTo;
    if (r.PathFlag == 1) {
        server = std::string(r.RemotePath) + "/" + c->ServerName;
        // A local source is read where it lies instead of being copied.
        local = fetched ? fetchedTo : inPlace ? server : "";
    }
    if (!config && !fetched && (!inPlace || r.PathFlag != 1)) {
        UPDATE_LOG_CAUSE(
            "not support this source for one image, please use -tftp, -ftp or -local!\n");
        return -1;
    }

    UPDATE_PublishProgress(5);
    if (ServicesStopped == 0) {
        UPDATE_StopServices();
    }
    UPDATE_PublishProgress(10);
    if (fetched && !config &&
        UPDATE_FetchFile(r.TransType, r.Remote, r.User, r.Password, server.c_str(),
                         local.c_str()) != 0) {
        return -1;
    }
    UPDATE_PublishProgress(40);

    const PART_INFO_S& part = ActiveLayout->PartTable[c->PartEntry];
    long long size = UPDATE_GetFileSize(local.c_str());
    // The writer erases before it writes: an image that is not there, or does not fit,
    // would only cost the partition its contents.
    if (!config && size <= 0) {
        UPDATE_LOG_CAUSE("image file %s is missing or empty!\n", local.c_str());
        return -1;
    }
    if (!config && static_cast<unsigned long long>(size) > part.PartSize) {
        UPDATE_LOG_CAUSE("image file %s of %lld bytes does not fit the partition of %llu bytes!\n",
                         local.c_str(), size, static_cast<unsigned long long>(part.PartSize));
        return -1;
    }
    UPDATE_ReportStep(UPDATE_TypeWord(c->Type).c_str(), slot->DevPath);
    int ret = UPDATE_WriteFlashImage(
        slot->DevPath, local.c_str(), static_cast<uint32_t>(part.PartSize), ActiveLayout->FlashType,
        0, size > 0 ? static_cast<uint32_t>(size) : 0, static_cast<uint32_t>(part.PartOffset));
    if (ret != 0) {
        UPDATE_LOG("update uImage failed.\n");
        return ret;
    }
    return 0;
}
