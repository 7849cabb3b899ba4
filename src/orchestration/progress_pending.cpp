// Until the progress files are built: the main thread's copy of the progress only.
#include "orchestration/update_status.h"

void UPDATE_PublishProgress(uint32_t value) {
    UpdateStatus.Progress = static_cast<int32_t>(value);
}
