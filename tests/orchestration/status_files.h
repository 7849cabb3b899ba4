// Helpers for the orchestration tests: the progress and status files of a run, and a
// clean process-wide state between cases.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "acquisition/download_stat_file.h"
#include "apply/launch_update.h"
#include "orchestration/update_status.h"
#include "version/recorder_files.h"

namespace status_files {

using recorder_files::Read;
using testcommon::WriteFile;

// What a new run starts from: no status, no download, no files of an earlier case.
inline void Reset() {
    std::memset(&UpdateStatus, 0, sizeof UpdateStatus);
    std::memset(&DownloadStat, 0, sizeof DownloadStat);
    UPDATE_SetRelaunchWait(false);
    for (const char* path :
         {"/tmp/update_rate.log", "/tmp/download_stat.log", "/tmp/Program.bin", "/tmp/psResult"}) {
        unlink(path);
    }
}

}  // namespace status_files
