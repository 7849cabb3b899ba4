#include "acquisition/bin_path.h"

#include <cstdio>

#include "frontend/update_request.h"
#include "support/device_tools.h"

namespace {

constexpr size_t kPathSize = 512;
constexpr const char* kPackageName = "Program.bin";

}  // namespace

void UPDATE_GetBinPath(const UpdateRequest* request, char* serverName, char* localPath) {
    if (request->PathFlag == 1) {
        std::snprintf(serverName, kPathSize, "%s/%s", request->RemotePath, kPackageName);
        bool fetched = request->TransType == TRANS_TFTP || request->TransType == TRANS_FTP ||
                       request->TransType == 4;
        std::snprintf(localPath, kPathSize, "%s", fetched ? PATH_PACKAGE : serverName);
        return;
    }
    std::snprintf(serverName, kPathSize, "%s",
                  request->TransType == TRANS_CLOUD ? PATH_PACKAGE : kPackageName);
    std::snprintf(localPath, kPathSize, "%s", PATH_PACKAGE);
}
