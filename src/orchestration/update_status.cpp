#include "orchestration/update_status.h"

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
}
