#include "version/identity.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "support/device_tools.h"
#include "support/line_cursor.h"
#include "support/log.h"
#include "support/stdio_holders.h"

namespace {

constexpr std::size_t kNameSize = IDENTITY_VERSION_SIZE;
constexpr std::size_t kDateSize = IDENTITY_DATE_SIZE;
constexpr std::size_t kTimeSize = IDENTITY_TIME_SIZE;
constexpr std::size_t kSuffixSize = IDENTITY_DATE_SUFFIX_SIZE;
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

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Skips blanks, then copies the word that follows into `out`, cut to the buffer. A
// line without a further word leaves `out` as it was.
void TakeWord(LineCursor& line, char* out, std::size_t size) {
    int c = line.Get();
    while (c >= 0 && IsBlank(static_cast<char>(c))) {
        c = line.Get();
    }
    if (c < 0) {
        return;
    }
    std::size_t used = 0;
    for (; c >= 0 && !IsBlank(static_cast<char>(c)); c = line.Get()) {
        if (used + 1 < size) {
            out[used++] = static_cast<char>(c);
        }
    }
    out[used] = '\0';
}

struct VersionKey {
    const char* Key;
    char* Word;  // the first word after the key
    std::size_t WordSize;
    char* Second;  // the second word, for the build line
    std::size_t SecondSize;
};

// The key the current line starts with, reading no further than the keys need;
// nullptr for none. The keys must not be prefixes of one another.
const VersionKey* MatchKey(LineCursor& line, const VersionKey* keys, std::size_t count) {
    char head[8];
    std::size_t used = 0;
    for (;;) {
        bool open = false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t length = std::strlen(keys[i].Key);
            if (length >= used && std::memcmp(keys[i].Key, head, used) == 0) {
                if (length == used) {
                    return &keys[i];
                }
                open = true;
            }
        }
        int c = open && used < sizeof head ? line.Get() : -1;
        if (c < 0) {
            return nullptr;
        }
        head[used++] = static_cast<char>(c);
    }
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
    // Only the key and the kept words of a line are stored: a line costs no memory
    // however long it is, and its tail can never pass for a key.
    const VersionKey keys[] = {
        {"PUB:", pub, kNameSize, nullptr, 0},
        {"NEW:", newVersion, kNameSize, nullptr, 0},
        {"INN:", inn, kNameSize, nullptr, 0},
        {"BUILD:", date, kDateSize, time, kTimeSize},
    };
    LineCursor line(file.get());
    while (line.NextLine()) {
        const VersionKey* key = MatchKey(line, keys, std::size(keys));
        if (key == nullptr) {
            continue;
        }
        TakeWord(line, key->Word, key->WordSize);
        if (key->Second != nullptr) {
            TakeWord(line, key->Second, key->SecondSize);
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
