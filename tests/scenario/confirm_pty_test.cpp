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
#include "scenario/recorder_fixture.h"

namespace {

struct PtyRun {
    std::string screen;  // everything the tool wrote on the terminal
    int status = -1;
    termios before{};
    termios after{};
};

// Runs `command` in the recorder with a pseudo-terminal as its standard input and
// output; `keys` are typed once the question is on the screen.
PtyRun RunOnTerminal(Recorder& rec, const std::vector<std::string>& command,
                     const std::string& keys) {
    PtyRun run;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    tcgetattr(slave, &run.before);

    std::vector<std::string> argv = {std::string(SOURCE_DIR) + "/sim/recorder", "run", rec.Dir(),
                                     "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        ExecHost(argv);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool typed = false;
    int wstatus = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN) != 0) {
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                run.screen.append(buf, static_cast<size_t>(n));
            }
        }
        // The tool asks first and then switches the terminal to raw mode, discarding
        // what was typed before: type only once the line editing is off.
        termios now{};
        if (!typed && run.screen.find("please confirm (y/n):") != std::string::npos &&
            tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0) {
            EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
            typed = true;
        }
        if (!exited && waitpid(pid, &wstatus, WNOHANG) == pid) {
            exited = true;
        } else if (exited && poll(&p, 1, 0) == 0) {
            break;  // the tool has ended and everything it wrote has been read
        }
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    tcgetattr(slave, &run.after);
    close(slave);
    close(master);
    return run;
}

TEST(ConfirmOnTerminal, TypedAnswerIsEditedEchoedOnceAndTheTerminalRestored) {
    Recorder rec;
    mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
    MakePackage(rec.Dir() + "/mnt/pkg/Program.bin");
    // y, x, backspace, an arrow key, return: the answer is "y".
    PtyRun run = RunOnTerminal(rec, {"update", "-check", "-local", "/mnt/pkg", "u-boot", "-loop"},
                               "yx\b\x1b[A\r");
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
