// Until the progress files are built: the main thread's copy of the progress, and the
// removal of the temporary files.
#include "orchestration/update_status.h"

#include "support/runner.h"

void UPDATE_PublishProgress(uint32_t value) {
    UpdateStatus.Progress = static_cast<int32_t>(value);
}

void UPDATE_CleanRate() {
    UPDATE_System("rm -rf /tmp/Program.bin /tmp/psResult");
    UPDATE_System("rm -rf /tmp/update_rate.log");
}
