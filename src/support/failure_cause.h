// Why the current run failed, in words the person at the console can act on.
//
// The failure sites set the cause with the value involved (the path, the server's own
// answer, the board, the partition); the run's end tells it once on the console, after
// the run's own failure lines, together with where the log is. The first cause set is
// kept: the deepest site knows most, and the steps above it only add that they failed.
#pragma once

#include <string>

#include "support/log.h"

// A trailing line end is dropped.
void UPDATE_SetCause(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the message on both sinks, as UPDATE_LOG, and keeps it as the cause.
#define UPDATE_LOG_CAUSE(...) (UPDATE_LOG(__VA_ARGS__), UPDATE_SetCause(__VA_ARGS__))
// The cause set so far, or "".
std::string UPDATE_Cause();
// Starts a run afresh: no cause, nothing told yet.
void UPDATE_ClearCause();
// "update: CAUSE" (when one is set) and, while the log is open, "update: details in
// /var/log/update.log", on the console and in the log. Only the first call of a run prints.
void UPDATE_TellCause();
