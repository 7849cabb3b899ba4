#include "orchestration/progress_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/download_stat_file.h"
#include "orchestration/status_file.h"
#include "orchestration/update_status.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/replace_file.h"
#include "support/runner.h"

namespace {

// A reader polling the file must never see it empty or half-written. True when the value
// stands in the file.
bool ReplaceRateFile(uint32_t value) {
    char text[16];
    int len = std::snprintf(text, sizeof text, "%u", value);
    switch (UPDATE_ReplaceFile(PATH_UPDATE_RATE, std::string_view(text, static_cast<size_t>(len)),
                               0644)) {
        case REPLACE_E::Done:
            return true;
        case REPLACE_E::OpenFailed:
            UPDATE_LOG_FILE("failed to open %s fd %d \n", PATH_UPDATE_RATE, -1);
            return false;
        case REPLACE_E::WriteFailed:
            break;
    }
    UPDATE_LOG_FILE("failed to write %s\n", PATH_UPDATE_RATE);
    return false;
}

void WriteRateFile(uint32_t value) {
    if (ReplaceRateFile(value)) {
        return;
    }
    // A full /tmp (a download or an unpacked file that took the last of it) must not
    // leave a stale value standing, the failure's 101 above all: the old file's room
    // then holds the new value, and a reader sees no file for a moment instead.
    if (unlink(PATH_UPDATE_RATE) == 0 && ReplaceRateFile(value)) {
        UPDATE_LOG_FILE("%s written after removing the old value\n", PATH_UPDATE_RATE);
    }
}

}  // namespace

void UPDATE_InstallProgressPublisher() {
    UPDATE_SetProgressPublisher(UPDATE_WriteProgress);
    UPDATE_InstallStatusSink();
}

void UPDATE_WriteProgress(uint32_t value) {
    bool downloading;
    pthread_mutex_lock(&ProgressLock);
    downloading = DownloadStat.Url[0] != '\0';
    pthread_mutex_unlock(&ProgressLock);
    if (value <= UPDATE_PROGRESS_DONE && downloading) {
        UPDATE_MixDownloadRate(value);
    }
    WriteRateFile(value);
    UPDATE_PublishStatus(value);
    if (value == UPDATE_PROGRESS_FAILED) {
        UPDATE_SetStatus(-1, 0, 0);
    } else {
        UPDATE_SetStatus(0, static_cast<int32_t>(value), 0);
    }
}

void UPDATE_ReportFail(int code) {
    // The failure code is stored in one step: publishing 101 first would store -1, and
    // the watch could end on that before the real code arrives.
    WriteRateFile(UPDATE_PROGRESS_FAILED);
    UPDATE_PublishStatus(UPDATE_PROGRESS_FAILED);
    UPDATE_SetStatus(code != 0 ? code : -1, 0, 0);
}

void UPDATE_MixDownloadRate(uint32_t& value) {
    uint32_t rate = 0;
    uint32_t stat = 5;
    UPDATE_ReadDownloadStat(rate, stat);
    if (stat == DOWNLOAD_STAT_RUNNING || stat == DOWNLOAD_STAT_PREPARED) {
        value = (value + rate) / 2;
        return;
    }
    UPDATE_LOG("Download failed err is[%u]\n", stat);
    UPDATE_System((std::string("rm -rf ") + PATH_DOWNLOAD_STAT).c_str());
    value = UPDATE_PROGRESS_FAILED;
}

void UPDATE_ReadDownloadStat(uint32_t& rate, uint32_t& stat) {
    if (access(PATH_DOWNLOAD_STAT, F_OK) != 0) {
        stat = DOWNLOAD_STAT_FAILED;
        rate = 0;
        return;
    }
    std::FILE* file = std::fopen(PATH_DOWNLOAD_STAT, "r");
    if (file == nullptr) {
        UPDATE_LOG("failed to open");
        return;
    }
    // Writers rewrite the record under an exclusive lock; a shared one keeps this read
    // from landing between their truncation and their write.
    flock(fileno(file), LOCK_SH);
    unsigned s = 0;
    unsigned r = 0;
    if (std::fscanf(file, "Stat:%u,DownladRate:%u", &s, &r) < 0) {
        s = 0;
        r = 0;
    }
    flock(fileno(file), LOCK_UN);
    std::fclose(file);
    stat = s;
    rate = r;
}
