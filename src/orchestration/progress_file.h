// The progress file other programs of the recorder poll, and the removal of the
// progress and temporary files.
#pragma once

#include <cstdint>

inline constexpr const char* PATH_UPDATE_RATE = "/tmp/update_rate.log";

// Folds the running HTTP download into `value`: the mean of both while the download
// runs, 101 once it has failed.
void UPDATE_MixDownloadRate(uint32_t& value);
// Reads /tmp/download_stat.log; a missing file reads as state 4, rate 0.
void UPDATE_ReadDownloadStat(uint32_t& rate, uint32_t& stat);
// Removes /tmp/Program.bin and /tmp/psResult.
void UPDATE_CleanTemp();
// UPDATE_CleanTemp and the progress file.
void UPDATE_CleanRate();
