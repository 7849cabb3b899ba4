#include "support/runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/file_io.h"
#include "support/log.h"
#include "support/test_pause.h"

int ServicesStopped = 0;

namespace {

// A line for UPDATE_ExecCmd has at most 511 characters and 30 words, and a word at most 63
// characters plus its NUL.
constexpr size_t kMaxLine = 512;
constexpr size_t kMaxWords = 30;
constexpr size_t kWordSize = 64;

}  // namespace

int UPDATE_System(const char* cmdline) {
    if (cmdline == nullptr) {
        return -1;
    }
    int status = std::system(cmdline);
    // A child ended by a signal has no exit status, so it gives -1 like a failed start.
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

namespace {

// Waits for the child and reports how it ended, as UPDATE_ExecArgv documents.
int WaitChild(pid_t pid) {
    int status = 0;
    for (;;) {
        pid_t got = waitpid(pid, &status, WUNTRACED | WCONTINUED);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != pid) {
            UPDATE_LOG("Failed to waitpid %s\n", std::strerror(errno));
            return -1;
        }
        if (WIFSIGNALED(status)) {
            UPDATE_LOG("%d killed by signal %d\n", pid, WTERMSIG(status));
            return -1;
        }
        if (WIFEXITED(status)) {
            return WEXITSTATUS(status);
        }
        if (WIFSTOPPED(status)) {
            UPDATE_LOG("%d stopped by signal %d\n", pid, WSTOPSIG(status));
        } else if (WIFCONTINUED(status)) {
            UPDATE_LOG("%d continued by signal\n", pid);
        }
    }
}

// Passes every byte the child writes on its standard output on to ours, unchanged, and
// shows it to `onOutput` as it comes.
void RelayOutput(int from, const UPDATE_OUTPUT_F& onOutput) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        UPDATE_WriteFull(STDOUT_FILENO, buf, static_cast<size_t>(n));
        onOutput(std::string_view(buf, static_cast<size_t>(n)));
    }
}

int Exec(char* const argv[], const UPDATE_OUTPUT_F* onOutput) {
    // The child reports a failed exec through a close-on-exec pipe, so that the message
    // is written by the parent and the child never touches the log's locks after fork.
    UniqueFd reader;
    UniqueFd writer;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
        reader.reset(fds[0]);
        writer.reset(fds[1]);
    }
    UniqueFd outReader;
    UniqueFd outWriter;
    if (onOutput != nullptr && pipe2(fds, O_CLOEXEC) == 0) {
        outReader.reset(fds[0]);
        outWriter.reset(fds[1]);
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        UPDATE_LOG("Failed to vfork %s\n", std::strerror(errno));
        return pid;
    }
    if (pid == 0) {
        if (outWriter.valid()) {
            dup2(outWriter.get(), STDOUT_FILENO);
        }
        execv(argv[0], argv);
        int err = errno;
        if (writer.valid()) {
            ssize_t ignored = write(writer.get(), &err, sizeof err);
            (void)ignored;
        }
        _exit(1);
    }
    writer.reset();
    outWriter.reset();
    if (reader.valid()) {
        int err = 0;
        ssize_t n;
        do {
            n = read(reader.get(), &err, sizeof err);
        } while (n < 0 && errno == EINTR);
        if (n == static_cast<ssize_t>(sizeof err)) {
            UPDATE_LOG("Failed to exe cmd %s\n", std::strerror(err));
        }
    }
    if (outReader.valid()) {
        RelayOutput(outReader.get(), *onOutput);
    }
    return WaitChild(pid);
}

}  // namespace

int UPDATE_ExecArgv(char* const argv[]) {
    return Exec(argv, nullptr);
}

int UPDATE_ExecArgvWatched(char* const argv[], const UPDATE_OUTPUT_F& onOutput) {
    return Exec(argv, &onOutput);
}

int UPDATE_ExecCmd(const char* cmdline) {
    size_t len = std::strlen(cmdline);
    if (len >= kMaxLine) {
        UPDATE_LOG("Invalid argument: cmd len %d\n", static_cast<int>(len));
        return -1;
    }
    std::unique_ptr<char[]> slots(new (std::nothrow) char[(kMaxWords + 1) * kWordSize]());
    if (!slots) {
        return ENOMEM;
    }
    char work[kMaxLine + 1];
    std::memcpy(work, cmdline, len + 1);

    char* argv[kMaxWords + 1];
    size_t count = 0;
    char* save = nullptr;
    // strtok_r writes NULs into its input, hence the copy in `work`. Runs of blanks give no empty
    // words, and quotes have no meaning: a "b c" becomes three words.
    for (char* word = strtok_r(work, " \t", &save); word != nullptr;
         word = strtok_r(nullptr, " \t", &save)) {
        size_t wlen = std::strlen(word);
        // Checked before storing, so a 31st word is refused and argv[30] stays free for the
        // closing null.
        if (count >= kMaxWords || wlen >= kWordSize) {
            UPDATE_LOG("Invalid argument: arg num %d arg len %d\n", static_cast<int>(count),
                       static_cast<int>(wlen));
            return -1;
        }
        // Slots are 64 bytes apart, so the third word starts at byte 128. `argv` points into them,
        // and they live until UPDATE_ExecArgv returns.
        char* slot = slots.get() + count * kWordSize;
        std::memcpy(slot, word, wlen + 1);
        argv[count++] = slot;
    }
    if (count == 0) {
        // Nothing to run: an empty line names no program.
        UPDATE_LOG("Invalid argument: arg num %d arg len %d\n", 0, 0);
        return -1;
    }
    argv[count] = nullptr;
    return UPDATE_ExecArgv(argv);
}

void UPDATE_StopServices() {
    // Set before the commands run and whatever they return, since their results are not looked at.
    ServicesStopped = 1;
    UPDATE_System("mt boardagent set smart stop");
    UPDATE_System("killall daemon core");
    UPDATE_Pause(UPDATE_PAUSE_E::Services, 1);
}

std::string UPDATE_ShellQuote(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back('\'');
    for (char c : value) {
        if (c == '\'') {
            // A single quote cannot stand inside single quotes, so the text is closed, an escaped
            // quote added and the text reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}
