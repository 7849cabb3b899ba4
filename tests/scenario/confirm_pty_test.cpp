// The boot loader question on a real terminal: raw mode, the tool's own echo, and the
// terminal as it was afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "scenario/package_kit.h"
#include "scenario/pty_run.h"
#include "scenario/recorder_fixture.h"

namespace {

// Types `keys` once the question is on the screen and the terminal is in raw mode: the
// tool asks first and then switches line editing off, discarding what was typed before.
PTY_REACT_F TypeAtQuestion(const std::string& keys) {
    return [keys, typed = false](const std::string& screen, int master, int slave) mutable {
        termios now{};
        if (!typed && screen.find("please confirm (y/n):") != std::string::npos &&
            tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0) {
            EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
            typed = true;
        }
    };
}

TEST(ConfirmOnTerminal, TypedAnswerIsEditedEchoedOnceAndTheTerminalRestored) {
    Recorder rec;
    mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
    MakePackage(rec.Dir() + "/mnt/pkg/Program.bin");
    // y, x, backspace, an arrow key, return: the answer is "y".
    PtyRun run = RunOnTerminal(rec, {"update", "-check", "-local", "/mnt/pkg", "u-boot", "-loop"},
                               TypeAtQuestion("yx\b\x1b[A\r"));
    // Only the tool's own echo: the terminal echoes nothing while the question runs.
    // The worker asks while the main thread starts its watch, whose first line may come
    // before or after the question: it is no part of the echo.
    const std::string asked = "please confirm (y/n):";
    size_t at = run.screen.find(asked);
    ASSERT_NE(at, std::string::npos) << run.screen;
    std::string answer = run.screen.substr(at + asked.size());
    const std::string watch = "Begin to start watch!\n";
    if (size_t line = answer.find(watch); line != std::string::npos && line < 5) {
        answer.erase(line, watch.size());
    }
    EXPECT_EQ(answer.substr(0, 5), "yx\b \b") << run.screen;
    // Confirmed: the check went on to its end (a check run leaves the boot environment
    // alone).
    EXPECT_EQ(run.screen.find("user quit updating u-boot.bin!"), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("update uboot success!"), std::string::npos) << run.screen;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.after.c_lflag, run.before.c_lflag);
    EXPECT_EQ(run.after.c_iflag, run.before.c_iflag);
    EXPECT_EQ(run.after.c_oflag, run.before.c_oflag);
    EXPECT_FALSE(rec.Rebooted());
}

}  // namespace
