/*
 * Checks that a command's pipe is closed once, by its last owner, and that this close alone gives
 * the wait status; later closes give -1.
 */
#include "support/stdio_holders.h"

#include <sys/wait.h>

#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(UniquePipe, CloseGivesTheCommandsStatusOnce) {
    UniquePipe pipe(popen("exit 3", "r"));
    ASSERT_TRUE(pipe);
    UniquePipe owner(std::move(pipe));
    EXPECT_FALSE(pipe);
    EXPECT_EQ(pipe.close(), -1);  // moved from: nothing to close
    int status = owner.close();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(owner.close(), -1);
}

}  // namespace
