#include "orchestration/watch.h"

#include <unistd.h>

#include "orchestration/update_status.h"
#include "support/log.h"

namespace {

void OneSecond() {
    sleep(1);
}

void (*g_pause)() = OneSecond;

}  // namespace

void UPDATE_SetWatchPause(void (*pause)()) {
    g_pause = pause != nullptr ? pause : OneSecond;
}

int UPDATE_Watch() {
    UPDATE_LOG("Begin to start watch!\n");
    int32_t highest = 0;
    int stalled = 0;
    do {
        pthread_mutex_lock(&ProgressLock);
        int32_t error = UpdateStatus.Error;
        int32_t progress = UpdateStatus.Progress;
        int32_t done = UpdateStatus.Done;
        pthread_mutex_unlock(&ProgressLock);
        if (error != 0) {
            UPDATE_LOG("err:%d!\n", error);
            return error;
        }
        if (done == 1 || progress >= static_cast<int32_t>(UPDATE_PROGRESS_DONE)) {
            return 0;
        }
        if (progress > highest) {
            highest = progress;
            stalled = 0;
        } else if (UPDATE_RelaunchWaiting()) {
            // The relaunched tool reports to the progress file only; its time is no stall.
            stalled = 0;
        } else {
            ++stalled;
        }
        g_pause();
    } while (stalled <= WATCH_STALL_POLLS);
    return WATCH_STALLED;
}
