#include "version/ver_cmp.h"

#include <cstring>

#include "support/log.h"

namespace {

// The longest text the syntax reads: class, type, value, P and L groups, C group.
constexpr size_t kSyntaxChars = 17;
constexpr size_t kMinChars = 5;
// Board versions whose Value sorts before this are old-style: compared without C group.
constexpr const char* kOldStyleBefore = "41600";

int ClassDigit(char letter) {
    switch (letter) {
        case 'D':
            return '0';
        case 'A':
            return '1';
        case 'T':
            return '2';
        case 'C':
            return '3';
        case 'B':
        case 'R':
            return '4';
        case 'E':
        case 'F':
            return '5';
        default:
            return -1;
    }
}

// C group at text[k]: three characters complete Type, two end Value.
void CopyCGroup(const char* text, size_t k, char* Value, char* Type) {
    std::memcpy(Type + 2, text + k, 3);
    std::memcpy(Value + 7, text + k + 3, 2);
}

// After the L group: the end, or a C group that leaves C as it is.
int TailRule(const char* text, size_t k, char* Value, char* Type) {
    if (text[k] == '\0') {
        return 1;
    }
    if (text[k] == 'C') {
        CopyCGroup(text, k + 1, Value, Type);
        return 1;
    }
    return 0;
}

}  // namespace

int VER_Parse(const char* version, char* Value, char* Type, int* C) {
    std::memset(Value, '0', VER_VALUE_SIZE - 1);
    Value[VER_VALUE_SIZE - 1] = '\0';
    std::memset(Type, '0', VER_TYPE_SIZE - 1);
    Type[VER_TYPE_SIZE - 1] = '\0';

    // Groups are read at fixed positions; a zero-filled copy makes every position past
    // the end of a short text read as NUL instead of beyond the caller's text.
    char text[kSyntaxChars + 1] = {};
    const size_t len = strnlen(version, kSyntaxChars);
    std::memcpy(text, version, len);
    if (len < kMinChars) {
        return 0;
    }
    const int digit = ClassDigit(text[0]);
    if (digit < 0) {
        return 0;
    }
    Value[0] = static_cast<char>(digit);
    std::memcpy(Type, text + 1, 2);
    std::memcpy(Value + 1, text + 3, 2);

    switch (text[5]) {
        case '\0':
            return 1;
        case 'C':
            CopyCGroup(text, 6, Value, Type);
            *C = 1;
            return 1;
        case 'P':
            std::memcpy(Value + 3, text + 6, 2);
            switch (text[8]) {
                case '\0':
                    return 1;
                case 'C':
                    CopyCGroup(text, 9, Value, Type);
                    *C = 1;
                    return 1;
                case 'L':
                    std::memcpy(Value + 5, text + 9, 2);
                    return TailRule(text, 11, Value, Type);
                default:
                    return 0;
            }
        case 'L':
            std::memcpy(Value + 5, text + 6, 2);
            return TailRule(text, 8, Value, Type);
        default:
            return 0;
    }
}

int VER_Compare(const char* imgVersion, const char* boardVersion) {
    if (imgVersion == nullptr || boardVersion == nullptr) {
        return -1;
    }
    const size_t imgLen = std::strlen(imgVersion);
    const size_t boardLen = std::strlen(boardVersion);
    if ((imgLen > 0 && imgVersion[imgLen - 1] == 'T') ||
        (boardLen > 0 && boardVersion[boardLen - 1] == 'T')) {
        return 1;
    }

    char imgValue[VER_VALUE_SIZE];
    char imgType[VER_TYPE_SIZE];
    int imgC = 0;
    if (VER_Parse(imgVersion, imgValue, imgType, &imgC) == 0) {
        UPDATE_LOG("Invalid img version %s\n", imgVersion);
        return 0;
    }
    char boardValue[VER_VALUE_SIZE];
    char boardType[VER_TYPE_SIZE];
    int boardC = 0;
    if (VER_Parse(boardVersion, boardValue, boardType, &boardC) == 0) {
        UPDATE_LOG("Invalid board version %s\n", boardVersion);
        return 0;
    }
    UPDATE_LOG(
        "Image version %s (Type %s, Value %s, C %d), Board version %s (Type %s, Value "
        "%s, C %d)\n",
        imgVersion, imgType, imgValue, imgC, boardVersion, boardType, boardValue, boardC);

    size_t typeChars = VER_TYPE_SIZE - 1;
    size_t valueChars = VER_VALUE_SIZE - 1;
    if (std::strcmp(kOldStyleBefore, boardValue) > 0 || (imgC != boardC && boardC == 1)) {
        typeChars = 2;
        valueChars = 7;
    }
    if (std::strncmp(imgType, boardType, typeChars) != 0) {
        return -1;
    }
    const int order = std::strncmp(imgValue, boardValue, valueChars);
    return order > 0 ? 1 : (order < 0 ? -1 : 0);
}
