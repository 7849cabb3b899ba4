#include "orchestration/completion.h"

#include <cstdint>

#include "flash/flash_prep.h"
#include "flash/layout.h"
#include "orchestration/reboot.h"
#include "shared/status_sink.h"
#include "shared/update_request.h"
#include "support/failure_cause.h"
#include "support/log.h"

namespace {

struct ComponentName {
    uint16_t Bit;
    const char* Name;
};

// In the order they are reported. The first-stage bit is never reported and the TV
// configuration lies outside the summary.
constexpr ComponentName kComponents[] = {
    {UPDATE_TYPE_UIMAGE, "uImage"},
    {UPDATE_TYPE_PROGRAM, "program"},
    {UPDATE_TYPE_UBOOT, "uboot"},
    {UPDATE_TYPE_CONFIG, "config"},
    {UPDATE_TYPE_BOOTLOGO, "bootlogo"},
    {UPDATE_TYPE_ACTIVEX, "activex"},
    {UPDATE_TYPE_OEM, "oem"},
    {UPDATE_TYPE_SLAVE_UBOOT, "slave_uboot"},
    {UPDATE_TYPE_SLAVE_KERNEL, "slave_kernel"},
    {UPDATE_TYPE_SLAVE_PROGRAM, "slave_program"},
};

}  // namespace

void UPDATE_ReportResult(const UpdateRequest* request) {
    uint32_t types = request->UpdateType;
    if ((types & UPDATE_TYPE_UPDATE) != 0) {
        return;
    }
    if (UPDATE_IsWholeUpdate(types)) {
        UPDATE_LOG("update all success!\n");
        return;
    }
    for (const ComponentName& c : kComponents) {
        if ((types & c.Bit) != 0) {
            UPDATE_LOG("update %s success!\n", c.Name);
        }
    }
}

void UPDATE_CompleteRun(const UpdateRequest* request, int result) {
    UPDATE_UnlockFlash();
    if (result == 0) {
        UPDATE_ReportResult(request);
    } else {
        // Before the reboot takes the console away.
        UPDATE_TellCause();
    }
    if (request->RebootFlag == 1 && request->CheckFlag == 0) {
        if (result == 0) {
            UPDATE_LOG("Update success. System reboot now...");
            UPDATE_ReportState(UPDATE_STATE_E::Rebooting);
        }
        UPDATE_Reboot();
    }
}
