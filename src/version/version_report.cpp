/*
 * Gathers the version file, board type and boot loader revision into local buffers, then prints
 * the part that `kind` asks for; other kinds print nothing. The buffers start with printable
 * defaults, so a value missing from the version file still prints.
 */
#include "version/version_report.h"

#include <cstddef>

#include "shared/update_request.h"
#include "support/log.h"
#include "version/identity.h"

void UPDATE_PrintVersion(int kind) {
    char pub[IDENTITY_VERSION_SIZE] = "Unknown";
    char newVersion[IDENTITY_VERSION_SIZE] = "Unknown";
    char inn[IDENTITY_VERSION_SIZE] = "Unknown";
    char board[IDENTITY_BOARD_TYPE_SIZE] = "Unknown";
    char uboot[IDENTITY_UBOOT_REV_SIZE] = "Unknown";
    char date[IDENTITY_DATE_SIZE] = "";
    char time[IDENTITY_TIME_SIZE] = "";
    char suffix[IDENTITY_DATE_SUFFIX_SIZE] = "";

    UPDATE_GetVersion(pub, newVersion, inn, date, time);
    UPDATE_GetBoardType(board);
    UPDATE_GetUbootRev(uboot);
    // Needs the date read above: 2024-03-07 adds .240307 to the new version, and an empty date
    // adds .000000.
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
