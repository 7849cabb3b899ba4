/*
 * Gives the shared download record its storage, zeroed before main runs.
 */
#include "acquisition/download_stat.h"

DOWNLOAD_STAT_S DownloadStat = {};
