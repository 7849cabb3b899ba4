#include "version/identity.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/device_tools.h"
#include "support/log.h"
#include "support/stdio_holders.h"

namespace {

// Board type, boot loader revision and versions go through the same readers.
constexpr std::size_t kNameSize = IDENTITY_VERSION_SIZE;
static_assert(IDENTITY_BOARD_TYPE_SIZE == kNameSize && IDENTITY_UBOOT_REV_SIZE == kNameSize);
constexpr std::size_t kDateSize = IDENTITY_DATE_SIZE;
constexpr std::size_t kTimeSize = IDENTITY_TIME_SIZE;
constexpr std::size_t kSuffixSize = IDENTITY_DATE_SUFFIX_SIZE;
constexpr std::size_t kPipeLineSize = 256;  // first line of a pseudo-file, 255 characters
constexpr const char* kUnknown = "Unknown";
constexpr const char* kVersionFile = "/program/.version";
constexpr const char* kRootVersionFile = "/.version";

// Copies `text` into `out` (of `size` bytes), cut to size - 1 characters.
void CopyCut(char* out, std::size_t size, const char* text, std::size_t length) {
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void SetText(char* out, std::size_t size, const char* text) {
    CopyCut(out, size, text, std::strlen(text));
}

// Reads one whole line, however long, without its line end. False at the end of the
// file. Whole lines matter: a key or a mount entry split across two reads would be
// missed or, worse, found in the middle of another line.
bool ReadLine(FILE* file, std::string& line) {
    line.clear();
    char piece[128];
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        line += piece;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
    return !line.empty();
}

// The first line printed by `cat path`, without its line end, cut to kNameSize - 1.
int ReadPseudoFileLine(const char* path, char* out) {
    char command[64];
    std::snprintf(command, sizeof command, "cat %s", path);
    char line[kPipeLineSize];
    if (UPDATE_ReadCommandLine(command, line, sizeof line) != 0) {
        SetText(out, kNameSize, kUnknown);
        return -1;
    }
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        --length;
    }
    CopyCut(out, kNameSize, line, length);
    return 0;
}

int CmdlineHas(const char* name) {
    char command[64];
    std::snprintf(command, sizeof command, "cat %s", PROC_CMDLINE);
    char line[kPipeLineSize];
    if (UPDATE_ReadCommandLine(command, line, sizeof line) != 0) {
        return -1;
    }
    return std::strstr(line, name) != nullptr ? 0 : -1;
}

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Copies the first word of `text` (after any blanks) into `out`, cut to the buffer. A
// line without a word leaves `out` as it was. Returns where the word ended.
const char* TakeWord(const char* text, char* out, std::size_t size) {
    while (*text != '\0' && IsBlank(*text)) {
        ++text;
    }
    const char* end = text;
    while (*end != '\0' && !IsBlank(*end)) {
        ++end;
    }
    if (end != text) {
        CopyCut(out, size, text, static_cast<std::size_t>(end - text));
    }
    return end;
}

bool StartsWith(const std::string& line, const char* key) {
    return line.compare(0, std::strlen(key), key) == 0;
}

// A leading run of decimal digits, saturating so that absurd input cannot overflow.
unsigned ReadNumber(const char*& text) {
    unsigned value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text)) != 0) {
        if (value < 100000000U) {
            value = value * 10U + static_cast<unsigned>(*text - '0');
        }
        ++text;
    }
    return value;
}

}  // namespace

int UPDATE_GetBoardType(char* out) {
    return ReadPseudoFileLine(PROC_BOARD_TYPE, out);
}

int UPDATE_GetUbootRev(char* out) {
    return ReadPseudoFileLine(PROC_UBOOT_REV, out);
}

int UPDATE_CmdlineHasYaffs2() {
    return CmdlineHas("yaffs2");
}
int UPDATE_CmdlineHasJffs2() {
    return CmdlineHas("jffs2");
}
int UPDATE_CmdlineHasSquashfs() {
    return CmdlineHas("squashfs");
}
int UPDATE_CmdlineHasExt4() {
    return CmdlineHas("ext4");
}

int UPDATE_IsUbiRuntime() {
    UniqueFile mounts(std::fopen(PROC_MOUNTS, "r"));
    if (!mounts) {
        UPDATE_LOG("fopen /proc/mounts is error \r\n");
        return -1;
    }
    std::string line;
    while (ReadLine(mounts.get(), line)) {
        if (line.find("ubi1_0 /var/runtime") != std::string::npos) {
            return 0;
        }
    }
    return -1;
}

int UPDATE_GetVersion(char* pub, char* newVersion, char* inn, char* date, char* time) {
    const char* path = access(kVersionFile, F_OK) == 0 ? kVersionFile : kRootVersionFile;
    UniqueFile file(std::fopen(path, "r"));
    if (!file) {
        UPDATE_LOG("open version file error\n");
        SetText(pub, kNameSize, kUnknown);
        SetText(newVersion, kNameSize, kUnknown);
        SetText(inn, kNameSize, kUnknown);
        return -1;
    }
    struct WordKey {
        const char* Key;
        char* Out;
    };
    const WordKey keys[] = {{"PUB:", pub}, {"NEW:", newVersion}, {"INN:", inn}};
    constexpr const char* kBuildKey = "BUILD:";

    std::string line;
    while (ReadLine(file.get(), line)) {
        for (const WordKey& key : keys) {
            if (StartsWith(line, key.Key)) {
                TakeWord(line.c_str() + std::strlen(key.Key), key.Out, kNameSize);
            }
        }
        if (StartsWith(line, kBuildKey)) {
            const char* rest = TakeWord(line.c_str() + std::strlen(kBuildKey), date, kDateSize);
            TakeWord(rest, time, kTimeSize);
        }
    }
    return 0;
}

void UPDATE_AppendBuildDate(const char* date, char* buf, char* newVersion) {
    // Year, month and day; reading stops at the first part that is not a number.
    unsigned parts[3] = {0, 0, 0};
    const char* text = date;
    for (unsigned& part : parts) {
        if (std::isdigit(static_cast<unsigned char>(*text)) == 0) {
            break;
        }
        part = ReadNumber(text);
        if (*text != '-') {
            break;
        }
        ++text;
    }
    std::snprintf(buf, kSuffixSize, ".%02u%02u%02u", parts[0] % 100U, parts[1], parts[2]);
    std::size_t used = strnlen(newVersion, kNameSize - 1);
    std::snprintf(newVersion + used, kNameSize - used, "%s", buf);
}
