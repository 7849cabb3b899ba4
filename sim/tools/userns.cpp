// Runs a program as root of a new user namespace that maps several accounts, which
// bubblewrap's own namespace (one account) cannot: the recorder's unprivileged
// accounts exist only inside it. The caller needs the right to map the outside IDs
// (root on the host).
//
//   userns --map INSIDE:OUTSIDE:COUNT [--map ...] -- PROGRAM [ARG...]
//
// Each --map maps COUNT user and group IDs from INSIDE on to OUTSIDE on. Ends with the
// program's status (128 + the signal that ended it).
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "userns: usage: userns --map INSIDE:OUTSIDE:COUNT [--map ...] -- "
                 "PROGRAM [ARG...]\n");
    return 2;
}

bool ValidMap(const char* text) {
    unsigned long inside = 0, outside = 0, count = 0;
    char end = 0;
    return std::sscanf(text, "%lu:%lu:%lu%c", &inside, &outside, &count, &end) == 3 && count > 0;
}

// "INSIDE OUTSIDE COUNT" lines, the form /proc/PID/uid_map takes.
std::string MapLine(const char* text) {
    std::string line(text);
    for (char& c : line) {
        if (c == ':') {
            c = ' ';
        }
    }
    return line + "\n";
}

bool WriteProcFile(pid_t pid, const char* name, const std::string& text) {
    std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// The child: enters the namespace, waits for its maps, becomes root there and runs
// the program.
[[noreturn]] void RunChild(int ready, int go, char** argv) {
    char byte = 0;
    if (::unshare(CLONE_NEWUSER) != 0) {
        std::fprintf(stderr, "userns: unshare: %s\n", std::strerror(errno));
        _exit(125);
    }
    if (::write(ready, "r", 1) != 1 || ::read(go, &byte, 1) != 1 || byte != 'g') {
        _exit(125);  // the parent could not write the maps and said so
    }
    if (::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0) {
        std::fprintf(stderr, "userns: cannot become root: %s\n", std::strerror(errno));
        _exit(125);
    }
    ::execvp(argv[0], argv);
    std::fprintf(stderr, "userns: %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return 125;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    std::string maps;
    int i = 1;
    for (; i + 1 < argc && std::strcmp(argv[i], "--map") == 0; i += 2) {
        if (!ValidMap(argv[i + 1])) {
            return Usage();
        }
        maps += MapLine(argv[i + 1]);
    }
    if (maps.empty() || i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
        return Usage();
    }
    int ready[2], go[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) {
        return 125;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        return 125;
    }
    if (pid == 0) {
        RunChild(ready[1], go[0], argv + i + 1);
    }
    char byte = 0;
    bool mapped = ::read(ready[0], &byte, 1) == 1 && WriteProcFile(pid, "uid_map", maps) &&
                  WriteProcFile(pid, "gid_map", maps);
    if (!mapped) {
        std::fprintf(stderr, "userns: cannot map the accounts: %s\n", std::strerror(errno));
    }
    ::write(go[1], mapped ? "g" : "n", 1);
    ::close(go[1]);
    return WaitFor(pid);
}
