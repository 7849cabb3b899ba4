/*
 * Replaces the previous record with two version lines, then lets the shell append the date. If the
 * file cannot be opened, a console message is the only effect and the caller is not told.
 */
#include "orchestration/update_record.h"

#include <cstdio>
#include <string>

#include "support/log.h"
#include "support/runner.h"
#include "support/stdio_holders.h"
#include "version/identity.h"

void UPDATE_WriteRecord(const char* packageInnerVersion) {
    char pub[128] = "Unknown";
    char newVersion[128] = "Unknown";
    char inn[128] = "Unknown";
    char date[11] = {0};
    char time[9] = {0};
    UPDATE_GetVersion(pub, newVersion, inn, date, time);

    UniqueFile record(std::fopen(PATH_UPDATE_RECORD, "w+"));
    if (!record) {
        UPDATE_LOG_CONSOLE("Open recent update log file %s failed\n", PATH_UPDATE_RECORD);
        return;
    }
    std::fprintf(record.get(), "Previous Verion: %s\n", inn);
    std::fprintf(record.get(), "Upgraded Verion: %s\n", packageInnerVersion);
    // The shell appends through its own descriptor. Lines still buffered here would be written
    // from offset 0 on closing, over the date.
    std::fflush(record.get());
    UPDATE_System((std::string("date>>") + PATH_UPDATE_RECORD).c_str());
}
