// The running HTTP download, as the progress reporting sees it.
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

extern DOWNLOAD_STAT_S DownloadStat;
