// The cloud source: the package downloaded over HTTP(S) into /tmp/Program.bin, resumed
// where a stalled transfer stopped, with its state in /tmp/download_stat.log.
#pragma once

#include <cstddef>

#include "shared/download_stat.h"

// 0 success (or /tmp/Program.bin was already there), 2 too small or no package at that
// address, 4 the transfer failed, -1 a local failure.
int UPDATE_HttpDownload(const char* url);
// Transfers the record's Url into its LocalPath. The final state (0 or 2), 4, or -1.
int UPDATE_HttpGet(DOWNLOAD_STAT_S* stat);

// The library's write callback.
size_t UPDATE_HttpWriteCb(void* data, size_t size, size_t count, void* stream);
