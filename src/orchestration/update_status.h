// The outcome of a package update as the main thread sees it.
#pragma once

#include <chrono>
#include <cstdint>

#include "acquisition/download_stat_file.h"
#include "shared/progress_sink.h"

struct UPDATE_STATUS_S {
    int32_t Error;     // 0 while no failure is known, else the code that ends the wait
    int32_t Progress;  // last published progress, 0 to 100
    int32_t Done;      // 1 when a check-only run finished successfully
};

extern UPDATE_STATUS_S UpdateStatus;

// Makes sure ProgressLock is ready before the worker starts. It is statically
// initialised, so there is nothing left to create: always 0.
int UPDATE_InitMutex();
// A nonzero `error` is stored alone; otherwise `progress` and `done` are stored. Wakes
// the watch.
void UPDATE_SetStatus(int32_t error, int32_t progress, int32_t done);

// Wakes the watch without a change of UpdateStatus (the worker's end).
void UPDATE_SignalStatus();
// The count of wake-ups so far: what UPDATE_AwaitStatus compares with.
uint64_t UPDATE_StatusSignals();
// Waits until the count differs from `seen` (true) or until `deadline` (false).
bool UPDATE_AwaitStatus(uint64_t seen, std::chrono::steady_clock::time_point deadline);
