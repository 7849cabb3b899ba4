/*
 * Both probes hand their own path to one shared reader, which goes through the shell and leaves
 * usable text in the caller's buffer even when it returns -1.
 */
#include "support/board_probes.h"

#include <cstdio>
#include <cstring>

#include "support/device_tools.h"

namespace {

// ReadPseudoFileLine takes no size and may fill kNameSize bytes, so both callers' buffers must be
// equally large.
static_assert(IDENTITY_BOARD_TYPE_SIZE == IDENTITY_UBOOT_REV_SIZE);
constexpr std::size_t kNameSize = IDENTITY_BOARD_TYPE_SIZE;
constexpr std::size_t kPipeLineSize = 256;  // first line of a pseudo-file, 255 characters

// The first line printed by `cat path`, without its line end, cut to kNameSize - 1.
int ReadPseudoFileLine(const char* path, char* out) {
    char command[64];
    std::snprintf(command, sizeof command, "cat %s", path);
    char line[kPipeLineSize];
    if (UPDATE_ReadCommandLine(command, line, sizeof line) != 0) {
        std::snprintf(out, kNameSize, "%s", "Unknown");
        return -1;
    }
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        --length;
    }
    // A 200-character line keeps its first 127 characters; the 128th byte is for the terminator.
    if (length > kNameSize - 1) {
        length = kNameSize - 1;
    }
    std::memcpy(out, line, length);
    out[length] = '\0';
    return 0;
}

}  // namespace

int UPDATE_GetBoardType(char* out) {
    return ReadPseudoFileLine(PROC_BOARD_TYPE, out);
}

int UPDATE_GetUbootRev(char* out) {
    return ReadPseudoFileLine(PROC_UBOOT_REV, out);
}
