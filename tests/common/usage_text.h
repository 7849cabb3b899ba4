// The usage text of the tool, in pieces: the slave lines depend on the board.
#pragma once

namespace testcommon::usage_text {

// Stops inside the FILE list, so that the slave lines can follow the activex line before kTail
// opens the OPTION list. Each piece ends with its own newline, so they join without a separator.
// The uneven spacing, as in "with  ftp" and "uImage  of", is part of the text, and evening it out
// would change what a comparison sees.
inline constexpr char kHead[] =
    "Update v2.01\n"
    "update software of device.\n"
    "\n"
    "Usage: update PROTOCOL [remote ip/local path] FILE [OPTION]\n"
    "\n"
    "Usage: update PROTOCOL [remote ip/local path/url] FILE [OPTION]\n"
    "\n"
    "PROTOCOL:\n"
    "        -tftp           load remote file with tftp protocol\n"
    "        -ftp            load remote file with  ftp protocol\n"
    "        -local          load file from local path\n"
    "        -mycloud        load file from cloud\n"
    "FILE:\n"
    "        all             update uImage, program and webctrl of device\n"
    "        uImage          update uImage  of device\n"
    "        program         update program of device\n"
    "        config          update config of device\n"
    "        u-boot          update u-boot  of device\n"
    "        activex         update activex and logo of device\n";

// The slave lines keep the columns of the head: eight spaces, then the name padded to 16
// characters.
inline constexpr char kSlaveUboot[] = "        slaveuboot      update slave uboot of device\n";
inline constexpr char kSlaveKernel[] = "        slavekernel     update slave kernel of device\n";
inline constexpr char kSlaveProgram[] = "        slaveprogram    update slave program of device\n";

// Closes the text, whether or not slave lines come before it.
inline constexpr char kTail[] =
    "OPTION:\n"
    "        -username ftp username to be used\n"
    "        -password ftp password to be used\n"
    "        -reboot   reboot  device after update\n"
    "        -wait     not reboot device after update\n"
    "        -force    force update and ignore version\n"
    "        -path     path of files in tftp or ftp server\n"
    "        -help     print help\n";

}  // namespace testcommon::usage_text
