// The package update on its own thread, and its start.
#pragma once

struct UpdateRequest;

using UPDATE_THREAD_FN = void* (*)(void*);

// Starts `routine(request)` on a detached thread. 0 or -1.
int UPDATE_StartThread(UPDATE_THREAD_FN routine, void* request);
// The worker: one package update end to end for the UpdateRequest it is given, which it
// only reads. Its outcome is published through UpdateStatus and the progress file.
void* UPDATE_LoadUpdate(void* request);

// True from a successful UPDATE_StartThread until the worker's last step is done.
bool UPDATE_WorkerRunning();
// Waits until the worker has done its last step (update record, clean-up).
void UPDATE_WaitWorker();
