// The cloud source: the package downloaded over HTTP(S) into /tmp/Program.bin, resumed
// where a stalled transfer stopped, with its state in /tmp/download_stat.log.
#pragma once

#include <cstddef>

#include "shared/download_stat.h"

// 0 success (or /tmp/Program.bin was already there), 2 too small or no package at that
// address, 4 the transfer failed, -1 a local failure.
int UPDATE_HttpDownload(const char* url);
// Resets the record and writes the first status record. 0 or -1.
int UPDATE_InitDownloadStat(DOWNLOAD_STAT_S* stat);
// Writes the record's state and rate to the status file, then publishes progress 0
// (which folds the download rate in). 0 or -1.
int UPDATE_WriteDownloadStat();
// Transfers the record's Url into its LocalPath. The final state (0 or 2), 4, or -1.
int UPDATE_HttpGet(DOWNLOAD_STAT_S* stat);

// The library's callbacks.
size_t UPDATE_HttpWriteCb(void* data, size_t size, size_t count, void* stream);
int UPDATE_HttpProgressCb(void* context, double dlTotal, double dlNow, double ulTotal,
                          double ulNow);
