#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frontend/command_line.h"
#include "frontend/scoped_layout.h"
#include "support/log.h"

namespace {

const char kHead[] =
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

const char kSlaveUboot[] = "        slaveuboot      update slave uboot of device\n";
const char kSlaveKernel[] = "        slavekernel     update slave kernel of device\n";
const char kSlaveProgram[] = "        slaveprogram    update slave program of device\n";

const char kTail[] =
    "OPTION:\n"
    "        -username ftp username to be used\n"
    "        -password ftp password to be used\n"
    "        -reboot   reboot  device after update\n"
    "        -wait     not reboot device after update\n"
    "        -force    force update and ignore version\n"
    "        -path     path of files in tftp or ftp server\n"
    "        -help     print help\n";

std::string UsageFor(uint32_t mask) {
    ScopedLayout layout(mask);
    ::testing::internal::CaptureStdout();
    UPDATE_Usage();
    return ::testing::internal::GetCapturedStdout();
}

TEST(Usage, Key7BoardShowsSlaveLines) {
    EXPECT_EQ(UsageFor(kKey7Mask),
              std::string(kHead) + kSlaveUboot + kSlaveKernel + kSlaveProgram + kTail);
}

TEST(Usage, SlaveLinesFollowTheirOwnBits) {
    EXPECT_EQ(UsageFor(0x00ff), std::string(kHead) + kTail);
    EXPECT_EQ(UsageFor(0x00ff | 0x200), std::string(kHead) + kSlaveKernel + kTail);
    // 0x0500 is 0x0100 for the boot loader line plus 0x0400 for the program line; without 0x0200
    // the kernel line between them is gone.
    EXPECT_EQ(UsageFor(0x0500), std::string(kHead) + kSlaveUboot + kSlaveProgram + kTail);
}

TEST(Usage, NeverWrittenToLogFile) {
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    FILE* saved = LogFile;
    LogFile = log;
    std::string console = UsageFor(kKey7Mask);
    LogFile = saved;

    EXPECT_FALSE(console.empty());
    // Writing moves the stream's position, so 0 means nothing was written.
    EXPECT_EQ(std::ftell(log), 0L);
    std::fclose(log);
}

}  // namespace
