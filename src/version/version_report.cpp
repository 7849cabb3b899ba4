#include <cstddef>

#include "frontend/update_request.h"
#include "support/log.h"
#include "version/identity.h"

void UPDATE_PrintVersion(int kind) {
    char pub[128] = "Unknown";
    char newVersion[128] = "Unknown";
    char inn[128] = "Unknown";
    char board[128] = "Unknown";
    char uboot[128] = "Unknown";
    char date[11] = "";
    char time[9] = "";
    char suffix[10] = "";

    UPDATE_GetVersion(pub, newVersion, inn, date, time);
    UPDATE_GetBoardType(board);
    UPDATE_GetUbootRev(uboot);
    UPDATE_AppendBuildDate(date, suffix, newVersion);

    if (kind == INFO_INNERVERSION) {
        UPDATE_LOG_CONSOLE("Inerversion: %s\n", inn);
    } else if (kind == INFO_VERSION) {
        UPDATE_LOG_CONSOLE("Current version: %s\n", pub);
        UPDATE_LOG_CONSOLE("New Pub version: %s\n", newVersion);
        UPDATE_LOG_CONSOLE("Inerversion: %s\n", inn);
        UPDATE_LOG_CONSOLE("Board type: %s\n", board);
        UPDATE_LOG_CONSOLE("Uboot version: %s\n", uboot);
        UPDATE_LOG_CONSOLE("Build date: %s %s\n", date, time);
    }
}
