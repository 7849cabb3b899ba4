/*
 * Compares the whole usage text with pieces put together from the shared usage strings. UsageFor
 * holds the layout only for one call, so each mask starts anew.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/scoped_layout.h"
#include "common/usage_text.h"
#include "orchestration/usage.h"
#include "support/log.h"

namespace {

using namespace testcommon::usage_text;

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

// 0x0500 is 0x0100 with 0x0400, which leaves out the kernel line's 0x0200.
TEST(Usage, SlaveLinesFollowTheirOwnBits) {
    EXPECT_EQ(UsageFor(0x00ff), std::string(kHead) + kTail);
    EXPECT_EQ(UsageFor(0x00ff | 0x200), std::string(kHead) + kSlaveKernel + kTail);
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
    // The position counts buffered bytes too, so 0 means nothing was written, even unflushed.
    EXPECT_EQ(std::ftell(log), 0L);
    std::fclose(log);
}

}  // namespace
