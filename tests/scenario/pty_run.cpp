/*
 * Forks a child whose standard streams are the slave end of a pseudo-terminal, while the parent
 * loops on the master end, collecting output, calling the callback and checking whether the child
 * has ended.
 */
#include "scenario/pty_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

PtyRun RunOnTerminal(Recorder& rec, const std::vector<std::string>& command,
                     const PTY_REACT_F& react) {
    PtyRun run;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    // The parent holds this end open too, so the master reports no hang-up when the child exits
    // and the final modes can still be read.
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
    int wstatus = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        // Waiting at most 100 ms lets react run even while the command is silent.
        if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN) != 0) {
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                run.screen.append(buf, static_cast<size_t>(n));
            }
        }
        if (react) {
            react(run.screen, master, slave);
        }
        // Once the child is reaped, later passes only drain output until a zero-wait poll finds
        // none.
        if (!exited && waitpid(pid, &wstatus, WNOHANG) == pid) {
            exited = true;
        } else if (exited && poll(&p, 1, 0) == 0) {
            break;  // the command has ended and everything it wrote has been read
        }
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    // A child ended by a signal, such as the SIGKILL above, gives -1.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    tcgetattr(slave, &run.after);
    close(slave);
    close(master);
    return run;
}
