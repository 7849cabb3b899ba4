// The main thread's wait for the worker's outcome.
#pragma once

// Polls made without a new highest progress value before the wait gives up with -5.
inline constexpr int WATCH_STALL_POLLS = 600;
inline constexpr int WATCH_STALLED = -5;

// Polls UpdateStatus once a second. 0 when the worker finished (Done, or progress 100),
// the worker's failure code, or -5 after more than 600 polls without a new highest
// progress value (polls while the worker waits for a relaunched tool do not count).
// An outcome published between two polls ends the wait at once.
int UPDATE_Watch();
