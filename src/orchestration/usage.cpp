/*
 * Prints the command line help on the console. The text is one constant table in display order,
 * and each row carries the image type bits a board must have for it. The printer fetches the
 * active board's mask once, writes the tool version and then walks the table, passing over rows
 * whose bits the mask lacks. Nothing here parses arguments, so a new option needs its own row in
 * the table.
 */
#include "orchestration/usage.h"

#include <cstdint>

#include "flash/layout.h"
#include "shared/update_request.h"
#include "support/log.h"

namespace {

struct UsageLine {
    const char* text;
    uint32_t needs;  // UpdateMask bit the board must have for the line; 0: always shown
};

// Printed each with a line end added, so the lines that bring their own get an empty
// line after them.
constexpr UsageLine kUsageLines[] = {
    {"update software of device.\n", 0},
    {"Usage: update PROTOCOL [remote ip/local path] FILE [OPTION]\n", 0},
    {"Usage: update PROTOCOL [remote ip/local path/url] FILE [OPTION]\n", 0},
    {"PROTOCOL:", 0},
    {"        -tftp           load remote file with tftp protocol", 0},
    {"        -ftp            load remote file with  ftp protocol", 0},
    {"        -local          load file from local path", 0},
    {"        -mycloud        load file from cloud", 0},
    {"FILE:", 0},
    {"        all             update uImage, program and webctrl of device", 0},
    {"        uImage          update uImage  of device", 0},
    {"        program         update program of device", 0},
    {"        config          update config of device", 0},
    {"        u-boot          update u-boot  of device", 0},
    {"        activex         update activex and logo of device", 0},
    {"        slaveuboot      update slave uboot of device", UPDATE_TYPE_SLAVE_UBOOT},
    {"        slavekernel     update slave kernel of device", UPDATE_TYPE_SLAVE_KERNEL},
    {"        slaveprogram    update slave program of device", UPDATE_TYPE_SLAVE_PROGRAM},
    {"OPTION:", 0},
    {"        -username ftp username to be used", 0},
    {"        -password ftp password to be used", 0},
    {"        -reboot   reboot  device after update", 0},
    {"        -wait     not reboot device after update", 0},
    {"        -force    force update and ignore version", 0},
    {"        -path     path of files in tftp or ftp server", 0},
    {"        -help     print help", 0},
};

}  // namespace

void UPDATE_Usage() {
    uint32_t mask = UPDATE_ActiveUpdateMask();
    UPDATE_LOG_CONSOLE("Update %s\n", UPDATE_TOOL_VERSION);
    for (const UsageLine& line : kUsageLines) {
        // A row appears only if the mask has every bit it needs. With needs 4, mask 6 leaves 4 and
        // the row is printed; mask 3 leaves 0 and it is skipped. Needs 0 compares 0 with 0 and
        // passes on any board.
        if ((line.needs & mask) == line.needs) {
            UPDATE_LOG_CONSOLE("%s\n", line.text);
        }
    }
}
