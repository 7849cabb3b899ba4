// The cloud source: the package downloaded over HTTP(S) into /tmp/Program.bin, resumed
// where a stalled transfer stopped, with its state in /tmp/download_stat.log.
#pragma once

#include "acquisition/download_stat.h"

// 0 success (or /tmp/Program.bin was already there), 2 too small, 4 the transfer
// failed, -1 a local failure.
int UPDATE_HttpDownload(const char* url);
