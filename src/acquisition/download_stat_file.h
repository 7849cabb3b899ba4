// The record of the running HTTP download and its one-record status file.
#pragma once

#include "shared/download_stat.h"

#include <pthread.h>

// The tool's one lock: it guards the live fields of DownloadStat and the orchestration's
// UpdateStatus. Held only for a few field accesses, never across a call that could take
// it again. Statically initialised with default attributes, so that a failure reported
// before the worker exists (the pass-through relaunch) finds a usable lock.
extern pthread_mutex_t ProgressLock;

// The running download; its live fields are guarded by ProgressLock.
extern DOWNLOAD_STAT_S DownloadStat;

// Resets the record and writes the first status record. 0 or -1.
int UPDATE_InitDownloadStat(DOWNLOAD_STAT_S* stat);
// Writes the record's state and rate to the status file, then publishes progress 0
// (which folds the download rate in). 0 or -1.
int UPDATE_WriteDownloadStat();
// The transfer library's progress callback: fills the record and writes the status file.
int UPDATE_HttpProgressCb(void* context, double dlTotal, double dlNow, double ulTotal,
                          double ulNow);
