#include "orchestration/update_status.h"

#include <condition_variable>
#include <mutex>

namespace {

// Kept apart from ProgressLock: a waiter holds this one only inside the wait.
// The detached worker may still signal while the process ends and runs its static
// destructors: the lock and the condition are never destroyed.
std::mutex& SignalLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::condition_variable& Signalled() {
    static auto* condition = new std::condition_variable;
    return *condition;
}
uint64_t g_signals = 0;

}  // namespace

UPDATE_STATUS_S UpdateStatus = {};

int UPDATE_InitMutex() {
    // Statically initialised with default attributes: created before anything runs.
    return 0;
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
    UPDATE_SignalStatus();
}

void UPDATE_SignalStatus() {
    {
        std::lock_guard<std::mutex> hold(SignalLock());
        ++g_signals;
    }
    Signalled().notify_all();
}

uint64_t UPDATE_StatusSignals() {
    std::lock_guard<std::mutex> hold(SignalLock());
    return g_signals;
}

bool UPDATE_AwaitStatus(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(SignalLock());
    return Signalled().wait_until(hold, deadline, [seen] { return g_signals != seen; });
}
