// The outcome of a package update as the main thread sees it, its lock, and the
// progress publication that every step of an update uses.
#pragma once

#include <pthread.h>

#include <cstdint>

struct UPDATE_STATUS_S {
    int32_t Error;     // 0 while no failure is known, else the code that ends the wait
    int32_t Progress;  // last published progress, 0 to 100
    int32_t Done;      // 1 when a check-only run finished successfully
};

extern UPDATE_STATUS_S UpdateStatus;

// Guards UpdateStatus and the live fields of DownloadStat. Held only for a few field
// accesses, never across a call that could take it again.
extern pthread_mutex_t ProgressLock;

// Progress values with a meaning of their own.
inline constexpr uint32_t UPDATE_PROGRESS_DONE = 100;
inline constexpr uint32_t UPDATE_PROGRESS_FAILED = 101;

// Creates ProgressLock with default attributes. 0, or the error of the creation.
int UPDATE_InitMutex();
// A nonzero `error` is stored alone; otherwise `progress` and `done` are stored.
void UPDATE_SetStatus(int32_t error, int32_t progress, int32_t done);
// Publishes 101 and stores `code` as the error (-1 when `code` is 0).
void UPDATE_ReportFail(int code);
// Publishes a progress value (0 to 100, or 101 for failure) in /tmp/update_rate.log and
// in UpdateStatus; while an HTTP download belongs to the run its rate is folded in.
void UPDATE_PublishProgress(uint32_t value);

// Set while the worker waits for a relaunched tool, which publishes its progress only in
// the progress file: the watch then counts no stall polls, so it never gives up on (and
// reboots under) a tool that may still be writing flash.
void UPDATE_SetRelaunchWait(bool waiting);
bool UPDATE_RelaunchWaiting();
