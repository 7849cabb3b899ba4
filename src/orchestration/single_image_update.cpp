#include "orchestration/single_image_update.h"

#include "apply/single_image.h"
#include "orchestration/completion.h"
#include "shared/update_request.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/own_files.h"
#include "support/runner.h"
#include "support/temp_files.h"

namespace {

// The board's own reboot helper, which the failure line runs as root.
constexpr const char* kTmpReboot = "/tmp/reboot";

}  // namespace

int UPDATE_RunSingleImage(std::unique_ptr<UpdateRequest>& request) {
    int ret = UPDATE_LoadImage(request.get());
    if (ret != 0) {
        UPDATE_LOG("load or update failed!\n");
        UPDATE_TellCause();
        request.reset();
        UPDATE_CloseLog();
        UPDATE_CleanRate();
        UPDATE_DisarmForeignProgram(kTmpReboot);
        UPDATE_System("sleep 3;/tmp/reboot;sleep 1;reboot;sleep 2;echo r > /proc/rmc/test");
        return ret;
    }
    UPDATE_CompleteRun(request.get(), 0);
    return 0;
}
