// The status file for programs (/tmp/update_status.json): what the update is doing, which
// image it writes, how far the step has come, and why it failed. Written beside the
// progress file at each of its publications and while a partition is written.
#pragma once

#include <cstdint>

#include "shared/status_sink.h"

// Makes the lower layers' status reports reach the file. Called once at start-up.
void UPDATE_InstallStatusSink();
// A run started by another tool to write a package's images: its own fetching, checking
// and end belong to that tool's run, which it reports as writing.
void UPDATE_SetStatusSecondStage(bool second);
// The progress value just published in the progress file (100 done, 101 failed).
void UPDATE_PublishStatus(uint32_t value);
// A package's tool that ran this whole run has ended well: its last progress, and done
// when that is 100, are this run's (it reports its end as a second stage's, writing).
void UPDATE_PublishStatusOfLaunched();
