// The running HTTP download, as the progress reporting sees it, and its status file.
#pragma once

#include <cstdint>

struct DOWNLOAD_STAT_S {
    double TotalSize;
    double NowSize;
    uint32_t DownladRate;
    uint32_t Stat;
    char Url[256];
    char LocalPath[128];
};

// The one-record status file: "Stat:%u,DownladRate:%u", no line end.
inline constexpr const char* PATH_DOWNLOAD_STAT = "/tmp/download_stat.log";

enum DownloadStates : uint32_t {
    DOWNLOAD_STAT_RUNNING = 0,   // transfer running, or finished with an acceptable size
    DOWNLOAD_STAT_PREPARED = 1,  // nothing received yet
    DOWNLOAD_STAT_TOO_SMALL = 2,
    DOWNLOAD_STAT_FAILED = 4,
};
