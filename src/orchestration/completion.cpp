#include "orchestration/completion.h"

#include <cstdint>

#include "flash/flash_prep.h"
#include "flash/layout.h"
#include "orchestration/reboot.h"
#include "shared/image_roles.h"
#include "shared/status_sink.h"
#include "shared/update_request.h"
#include "support/failure_cause.h"
#include "support/log.h"

void UPDATE_ReportResult(const UpdateRequest* request) {
    uint32_t types = request->UpdateType;
    if (UPDATE_IsFirstStage(types)) {
        return;
    }
    if (UPDATE_IsWholeUpdate(types)) {
        UPDATE_LOG("update all success!\n");
        return;
    }
    // In bit order; the roles without a report name (the first stage, the TV
    // configuration) lie outside the summary.
    for (const IMAGE_ROLE_S& role : kImageRoles) {
        if ((types & role.Type) != 0 && role.ReportName != nullptr) {
            UPDATE_LOG("update %s success!\n", role.ReportName);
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
