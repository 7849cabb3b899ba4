/*
 * Starts a program with its three standard streams tied to anonymous memory files, then returns
 * its exit status and what it wrote. The input is stored in full before the spawn and the outputs
 * are read only after the wait, so there is no pipe to fill up and block either side. Two small
 * classes own the descriptors and the spawn actions, so every early return releases them.
 */
#include "common/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace testcommon {
namespace {

class MemoryFile {
  public:
    explicit MemoryFile(const char* name) : fd_(memfd_create(name, MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const { return fd_; }

    // Writes by position, which leaves the file offset at 0. The child's duplicate shares that
    // offset, so it reads its input from the first byte.
    bool Write(const std::string& text) const {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = pwrite(fd_, text.data() + done, text.size() - done, done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads by position too: the shared offset stands where the child stopped writing, and a plain
    // read from there would miss the output.
    std::string Read() const {
        std::string text;
        char buf[65536];
        ssize_t n;
        while ((n = pread(fd_, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0) {
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }

  private:
    int fd_;
};

class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input) {
    ProgramRun run;
    MemoryFile in("stdin"), out("stdout"), err("stderr");
    if (argv.empty() || in.fd() < 0 || out.fd() < 0 || err.fd() < 0 || !in.Write(input)) {
        return run;
    }
    SpawnActions actions;
    // dup2 clears close-on-exec on the child's copies only.
    posix_spawn_file_actions_adddup2(actions.get(), in.fd(), 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.fd(), 1);
    posix_spawn_file_actions_adddup2(actions.get(), err.fd(), 2);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // posix_spawn finds the end of the arguments by this null. The other pointers refer to the
    // strings in argv, which outlive the call.
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], actions.get(), nullptr, args.data(), environ) != 0) {
        return run;
    }
    int status = 0;
    pid_t done;
    // A signal may interrupt the wait; giving up then would leave the child unreaped and its
    // output incomplete.
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == pid) {
        // A program that exits with 3 gives 3; one killed by signal 9 gives 137.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.out = out.Read();
    run.err = err.Read();
    return run;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

}  // namespace testcommon
