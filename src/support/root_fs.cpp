#include "support/root_fs.h"

#include <cstdio>
#include <cstring>

#include "support/device_tools.h"
#include "support/line_cursor.h"
#include "support/log.h"
#include "support/stdio_holders.h"

namespace {

// The first 255 characters of the command line into `line` (256 bytes); false when it
// cannot be read.
bool ReadCmdline(char* line, size_t size) {
    char command[64];
    std::snprintf(command, sizeof command, "cat %s", PROC_CMDLINE);
    return UPDATE_ReadCommandLine(command, line, size) == 0;
}

int CmdlineHas(const char* name) {
    char line[256];
    if (!ReadCmdline(line, sizeof line)) {
        return -1;
    }
    return std::strstr(line, name) != nullptr ? 0 : -1;
}

}  // namespace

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

CMDLINE_FS_S UPDATE_CmdlineFileSystems() {
    char line[256];
    if (!ReadCmdline(line, sizeof line)) {
        return {};
    }
    auto has = [&line](const char* name) { return std::strstr(line, name) != nullptr; };
    return {has("yaffs2"), has("jffs2"), has("squashfs"), has("ext4")};
}

int UPDATE_IsUbiRuntime() {
    UniqueFile mounts(std::fopen(PROC_MOUNTS, "r"));
    if (!mounts) {
        UPDATE_LOG("fopen /proc/mounts is error \r\n");
        return -1;
    }
    LineCursor line(mounts.get());
    while (line.NextLine()) {
        // The text spans the device and mount point fields with the single blank between them. A
        // failed search uses up the line's text, and NextLine then moves on.
        if (UPDATE_LineContains(line, "ubi1_0 /var/runtime")) {
            return 0;
        }
    }
    return -1;
}
