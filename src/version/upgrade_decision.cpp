#include "version/upgrade_decision.h"

#include <cstring>
#include <string>

#include "shared/head_fields.h"
#include "shared/package_format.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "version/identity.h"
#include "version/ver_cmp.h"

namespace {

// The release boundary of the slave boot loader on product line 31.
constexpr const char* kSlaveLine = "31";
constexpr const char* kSlaveRelease = "19";

void Record(char* out, const char* text) {
    const size_t len = strnlen(text, VERSION_TEXT_SIZE - 1);
    std::memcpy(out, text, len);
    out[len] = '\0';
}

bool OnSlaveLine() {
    return std::strncmp(LocalPubVersion + 1, kSlaveLine, 2) == 0;
}
int ReleaseOrder(const char* version) {
    return std::strncmp(version + 3, kSlaveRelease, 2);
}

}  // namespace

int UPDATE_CheckBoardCompatible(char* compatlist, const char* pszBoardType) {
    const size_t end = strnlen(compatlist, PACKAGE_COMPATLIST_SIZE);
    // The list is cut apart below; the cause shows it as the package holds it.
    const std::string listed(compatlist, end < 200 ? end : 200);
    size_t start = 0;
    // An empty list names no board, and an empty entry never matches: an unreadable or
    // blank board type must not pass for a listed one.
    for (size_t n = 0; n < COMPAT_MAX_ENTRIES && end > 0; ++n) {
        char* sep =
            static_cast<char*>(std::memchr(compatlist + start, HEAD_SEPARATOR, end - start));
        const size_t stop = sep != nullptr ? static_cast<size_t>(sep - compatlist) : end;
        if (sep != nullptr) {
            *sep = '\0';
        }
        char entry[COMPAT_ENTRY_CHARS + 1] = {};
        const size_t len = stop - start;
        std::memcpy(entry, compatlist + start, len < COMPAT_ENTRY_CHARS ? len : COMPAT_ENTRY_CHARS);
        UPDATE_LOG_FILE("Get compatible board type: %s, pszBoardType: %s\n", entry, pszBoardType);
        if (len > 0 && std::strncmp(pszBoardType, entry, COMPAT_ENTRY_CHARS) == 0) {
            UPDATE_LOG_FILE("Board Compatible\n");
            return 0;
        }
        if (sep == nullptr) {
            break;
        }
        start = stop + 1;
    }
    UPDATE_LOG("Board type is not compatible.\n");
    UPDATE_SetCause("the package is not for this board: the recorder is %s, the package is for %s",
                    pszBoardType, listed.empty() ? "no board" : listed.c_str());
    return -1;
}

int UPDATE_CheckUpdateValid(int ForceFlag, char* head, char* compatlist,
                            const SUB_IMAGE_TABLE_S* table, uint32_t* puCrcNum) {
    (void)table;
    char pub[IDENTITY_VERSION_SIZE] = {};
    char newVersion[IDENTITY_VERSION_SIZE] = {};
    char inn[IDENTITY_VERSION_SIZE] = {};
    char date[IDENTITY_DATE_SIZE] = {};
    char time[IDENTITY_TIME_SIZE] = {};
    if (UPDATE_GetVersion(pub, newVersion, inn, date, time) != 0) {
        UPDATE_LOG_FILE("get Currentversion failed!\n");
        UPDATE_SetCause(
            "the installed version file (/program/.version or /.version) cannot be read");
        return -2;
    }
    Record(LocalPubVersion, pub);
    Record(LocalInnerVersion, inn);

    HEAD_FIELDS_S fields;
    UPDATE_SplitHead(head, PACKAGE_HEAD_SIZE, &fields);
    Record(ImagePubVersion, fields.PubVersion);
    if (fields.FieldCount > 3) {
        *puCrcNum = UPDATE_ParseCrcSum(fields.CrcSum);
    }
    UPDATE_LOG_FILE("crcSum:%s, *puCrcNum:%u\n", fields.CrcSum, *puCrcNum);

    char boardType[IDENTITY_BOARD_TYPE_SIZE] = "Unknown";
    UPDATE_GetBoardType(boardType);
    if (UPDATE_CheckBoardCompatible(compatlist, boardType) != 0) {
        return -3;
    }
    // A forced update skips the version order, never the board check.
    if (ForceFlag == 1) {
        return 0;
    }
    UPDATE_LOG_FILE(
        "BoardType:%s, \nLocal InnerVersion: %s, \nImage InnerVersion: %s, \nLocal "
        "PubVersion: %s, \nImage PubVersion: %s\n",
        boardType, LocalInnerVersion, fields.InnerVersion, LocalPubVersion, ImagePubVersion);
    if (VER_Compare(ImagePubVersion, LocalPubVersion) > 0) {
        return 0;
    }
    UPDATE_LOG("Local version bigger than or equal as update version, not need update!\n");
    UPDATE_SetCause(
        "the package's version %s is not newer than the installed %s (-force installs it anyway)",
        ImagePubVersion, LocalPubVersion);
    return -2;
}

int UPDATE_NeedSlaveUbootUp() {
    if (OnSlaveLine() && ReleaseOrder(LocalPubVersion) < 0 && ReleaseOrder(ImagePubVersion) >= 0) {
        UPDATE_LOG("\nneed to update slave uboot\n");
        return 1;
    }
    return 0;
}

// The mirror of UPDATE_NeedSlaveUbootUp: 19 to 18 gives 1, while 20 to 19 gives 0 because both lie
// on the same side of the boundary.
int UPDATE_NeedSlaveUbootDown() {
    if (OnSlaveLine() && ReleaseOrder(LocalPubVersion) >= 0 && ReleaseOrder(ImagePubVersion) < 0) {
        UPDATE_LOG("\nneed to update slave uboot\n");
        return 1;
    }
    return 0;
}
