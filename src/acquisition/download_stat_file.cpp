// The download record and its status file.
#include "acquisition/download_stat_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/progress_sink.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/own_files.h"

pthread_mutex_t ProgressLock = PTHREAD_MUTEX_INITIALIZER;
DOWNLOAD_STAT_S DownloadStat = {};

namespace {

constexpr int kRecordSize = 1000;

// Opens the status file without truncating it (that happens under the lock), never
// through a link planted in its place nor into another account's file.
UniqueFd OpenStatusFile() {
    return UniqueFd(UPDATE_OpenOwnFile(PATH_DOWNLOAD_STAT, O_SYNC, 0644));
}

// Replaces the file's content by `record` under an exclusive lock, so that a reader
// taking the lock never sees it empty. 0, or -1 when the write failed.
int WriteLocked(int fd, const char* record, size_t len) {
    if (flock(fd, LOCK_EX) != 0) {
        return 0;  // no lock: the write is skipped, as a reader could see it torn
    }
    int ret = ftruncate(fd, 0) == 0 && UPDATE_WriteFull(fd, record, len) == 0 ? 0 : -1;
    flock(fd, LOCK_UN);
    return ret;
}

int FormatRecord(uint32_t stat, uint32_t rate, char* record) {
    int len = std::snprintf(record, kRecordSize, "Stat:%u,DownladRate:%u", stat, rate);
    if (len < 0 || len >= kRecordSize) {
        UPDATE_LOG("Invalid param, maxLen=%d, strLen=%d.", kRecordSize, len);
        return -1;
    }
    return len;
}

int WriteRecordFile(uint32_t stat, uint32_t rate) {
    char record[kRecordSize];
    int len = FormatRecord(stat, rate, record);
    if (len < 0) {
        return -1;
    }
    UniqueFd fd = OpenStatusFile();
    if (!fd.valid()) {
        UPDATE_LOG("failed to open");
        return -1;
    }
    if (WriteLocked(fd.get(), record, static_cast<size_t>(len)) != 0) {
        UPDATE_LOG("failed to write");
        return -1;
    }
    return 0;
}

}  // namespace

int UPDATE_InitDownloadStat(DOWNLOAD_STAT_S* stat) {
    if (stat == nullptr) {
        UPDATE_LOG("Invalid param.");
        return -1;
    }
    pthread_mutex_lock(&ProgressLock);
    stat->TotalSize = 0;
    stat->NowSize = 0;
    stat->Stat = DOWNLOAD_STAT_PREPARED;
    stat->DownladRate = 0;
    std::memset(stat->Url, 0, sizeof stat->Url);
    std::memset(stat->LocalPath, 0, sizeof stat->LocalPath);
    pthread_mutex_unlock(&ProgressLock);

    return WriteRecordFile(DOWNLOAD_STAT_PREPARED, 0);
}

int UPDATE_WriteDownloadStat() {
    pthread_mutex_lock(&ProgressLock);
    uint32_t stat = DownloadStat.Stat;
    uint32_t rate = DownloadStat.DownladRate;
    pthread_mutex_unlock(&ProgressLock);

    if (WriteRecordFile(stat, rate) != 0) {
        return -1;
    }
    UPDATE_PublishProgress(0);
    return 0;
}

int UPDATE_HttpProgressCb(void* /*context*/, double dlTotal, double dlNow, double /*ulTotal*/,
                          double /*ulNow*/) {
    // While the total is unknown the quotient means nothing: the rate stays 0.
    double rate = dlTotal > 0 ? dlNow * 100.0 / dlTotal : 0.0;
    pthread_mutex_lock(&ProgressLock);
    DownloadStat.Stat = DOWNLOAD_STAT_RUNNING;
    DownloadStat.TotalSize = dlTotal;
    DownloadStat.NowSize = dlNow;
    DownloadStat.DownladRate =
        std::isfinite(rate) && rate > 0 ? static_cast<uint32_t>(std::fmin(rate, 4294967295.0)) : 0;
    pthread_mutex_unlock(&ProgressLock);
    UPDATE_WriteDownloadStat();
    return 0;
}
