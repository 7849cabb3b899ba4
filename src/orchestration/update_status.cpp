#include "orchestration/update_status.h"

#include <condition_variable>
#include <mutex>

namespace {

// Kept apart from ProgressLock: a waiter holds this one only inside the wait.
std::mutex g_signalLock;
std::condition_variable g_signalled;
uint64_t g_signals = 0;

}  // namespace

UPDATE_STATUS_S UpdateStatus = {};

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
    UPDATE_SignalStatus();
}

void UPDATE_SignalStatus() {
    {
        std::lock_guard<std::mutex> hold(g_signalLock);
        ++g_signals;
    }
    g_signalled.notify_all();
}

uint64_t UPDATE_StatusSignals() {
    std::lock_guard<std::mutex> hold(g_signalLock);
    return g_signals;
}

bool UPDATE_AwaitStatus(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(g_signalLock);
    return g_signalled.wait_until(hold, deadline, [seen] { return g_signals != seen; });
}
