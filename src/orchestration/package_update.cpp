#include "orchestration/package_update.h"

#include "orchestration/completion.h"
#include "orchestration/progress_file.h"
#include "orchestration/reboot.h"
#include "orchestration/update_status.h"
#include "orchestration/watch.h"
#include "orchestration/worker.h"
#include "shared/update_request.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/temp_files.h"

int UPDATE_RunPackageUpdate(UpdateRequest* request) {
    if (UPDATE_InitMutex() != 0) {
        UPDATE_LOG("Init mutex failed!\n");
        UPDATE_TellCause();
        UPDATE_CloseLog();
        UPDATE_Reboot();
        return -1;
    }
    if (UPDATE_StartThread(UPDATE_LoadUpdate, request) != 0) {
        UPDATE_LOG("load or update failed!\n");
        UPDATE_TellCause();
        UPDATE_CloseLog();
        UPDATE_Reboot();
        return -1;
    }
    int result = UPDATE_Watch();
    if (result != 0 && request->CheckFlag == 0) {
        UPDATE_LOG("Update failed. System reboot soon...\n");
        request->RebootFlag = 1;
    } else if (result != 0) {
        UPDATE_LOG("load or update failed!err:%d\n", result);
        request->RebootFlag = 0;
        UPDATE_CleanRate();
    }
    // The worker is not cut off in its last steps (record, clean-up), neither by the
    // reboot nor by the end of the process. A stalled worker may never end: the run
    // then goes on without it.
    if (result != WATCH_STALLED) {
        UPDATE_WaitWorker();
    }
    UPDATE_CompleteRun(request, result);
    return result;
}
