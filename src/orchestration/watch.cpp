#include "orchestration/watch.h"

#include "apply/launch_update.h"
#include "orchestration/update_status.h"
#include "orchestration/worker.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/test_pause.h"

namespace {

struct Status {
    int32_t Error;
    int32_t Progress;
    int32_t Done;
};

Status ReadStatus() {
    pthread_mutex_lock(&ProgressLock);
    Status s = {UpdateStatus.Error, UpdateStatus.Progress, UpdateStatus.Done};
    pthread_mutex_unlock(&ProgressLock);
    return s;
}

bool Ended(const Status& s) {
    return s.Error != 0 || s.Done == 1 || s.Progress >= static_cast<int32_t>(UPDATE_PROGRESS_DONE);
}

// Until the next poll, one second after this one. A publication or the worker's end
// wakes the wait early, but only an outcome ends it: stalls are still counted in
// whole polls. A failure ends it once the worker has ended too, so that the code seen
// is the worker's last word, as a poll a second later would have seen it. `seen` is
// the signal count taken before this poll read the status, so nothing published since
// is missed.
void AwaitNextPoll(uint64_t seen) {
    if (UPDATE_TestPauseTaken(UPDATE_PAUSE_E::WatchPoll, 1)) {
        return;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + UPDATE_PauseLength(UPDATE_PAUSE_E::WatchPoll, 1);
    while (UPDATE_AwaitStatus(seen, deadline)) {
        seen = UPDATE_StatusSignals();
        const Status s = ReadStatus();
        if (Ended(s) && (s.Error == 0 || !UPDATE_WorkerRunning())) {
            return;
        }
    }
}

}  // namespace

int UPDATE_Watch() {
    UPDATE_LOG("Begin to start watch!\n");
    int32_t highest = 0;
    int stalled = 0;
    do {
        const uint64_t seen = UPDATE_StatusSignals();
        const Status s = ReadStatus();
        if (s.Error != 0) {
            UPDATE_LOG("err:%d!\n", s.Error);
            return s.Error;
        }
        if (Ended(s)) {
            return 0;
        }
        if (s.Progress > highest) {
            highest = s.Progress;
            stalled = 0;
        } else if (UPDATE_RelaunchWaiting()) {
            // The relaunched tool reports to the progress file only; its time is no stall.
            stalled = 0;
        } else {
            ++stalled;
        }
        AwaitNextPoll(seen);
    } while (stalled <= WATCH_STALL_POLLS);
    UPDATE_SetCause("the update made no progress for %d seconds", WATCH_STALL_POLLS + 1);
    return WATCH_STALLED;
}
