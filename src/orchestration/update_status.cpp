#include "orchestration/update_status.h"

#include <atomic>

UPDATE_STATUS_S UpdateStatus = {};

// Statically initialised too, so that a failure reported before UPDATE_InitMutex (the
// pass-through relaunch runs without a worker) finds a usable lock.
pthread_mutex_t ProgressLock = PTHREAD_MUTEX_INITIALIZER;

namespace {

std::atomic<bool> g_relaunchWait{false};

}  // namespace

int UPDATE_InitMutex() {
    pthread_mutex_destroy(&ProgressLock);
    return pthread_mutex_init(&ProgressLock, nullptr);
}

void UPDATE_SetStatus(int32_t error, int32_t progress, int32_t done) {
    pthread_mutex_lock(&ProgressLock);
    if (error != 0) {
        UpdateStatus.Error = error;
    } else {
        UpdateStatus.Progress = progress;
        UpdateStatus.Done = done;
    }
    pthread_mutex_unlock(&ProgressLock);
}

void UPDATE_SetRelaunchWait(bool waiting) {
    g_relaunchWait.store(waiting);
}

bool UPDATE_RelaunchWaiting() {
    return g_relaunchWait.load();
}
