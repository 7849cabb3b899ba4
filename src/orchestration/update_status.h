// The outcome of a package update as the main thread sees it.
#pragma once

#include <cstdint>

struct UPDATE_STATUS_S {
    int32_t Error;     // 0 while no failure is known, else the code that ends the wait
    int32_t Progress;  // last published progress, 0 to 100
    int32_t Done;      // 1 when a check-only run finished successfully
};

extern UPDATE_STATUS_S UpdateStatus;

// Publishes update progress (0 to 100, 101 for failure) to the recorder's other
// programs and to the main thread.
void UPDATE_PublishProgress(uint32_t value);
// Removes the fetched package, the process list and the progress file.
void UPDATE_CleanRate();
