// The progress file other programs of the recorder poll, and the publication that
// writes it.
#pragma once

#include <cstdint>

#include "shared/progress_sink.h"

// Makes UPDATE_PublishProgress reach UPDATE_WriteProgress. Called once at start-up.
void UPDATE_InstallProgressPublisher();
// The publication itself: the progress file and UpdateStatus, with the running HTTP
// download folded in.
void UPDATE_WriteProgress(uint32_t value);
// Publishes 101 and stores `code` as the error (-1 when `code` is 0).
void UPDATE_ReportFail(int code);
// Folds the running HTTP download into `value`: the mean of both while the download
// runs, 101 once it has failed.
void UPDATE_MixDownloadRate(uint32_t& value);
// Reads /tmp/download_stat.log; a missing file reads as state 4, rate 0.
void UPDATE_ReadDownloadStat(uint32_t& rate, uint32_t& stat);
