// Runs a command and prints "SECONDS PEAK_KIB" of it: the command's own largest resident
// size, from the wait for it (its descendants count only where one of them was larger),
// not that of whatever started it. Its standard output and error go to /dev/null.
//
// With --growth FILE, a third and fourth figure follow: the seconds until FILE was last
// seen growing, and its size then (0 0 when it never appeared). The file is looked at
// every 2 ms, so the time of a download is known even when the command goes on after it
// (or removes the file).
//
// usage: bench_peak [--growth FILE] COMMAND [ARG...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const char* watched = nullptr;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--growth") == 0) {
        watched = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fputs("usage: bench_peak [--growth FILE] COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    off_t size = 0;
    double grown = 0;
    pid_t ended = 0;
    while (pid > 0 && (ended = wait4(pid, &status, watched ? WNOHANG : 0, &usage)) == 0) {
        struct stat st;
        if (stat(watched, &st) == 0 && st.st_size > size) {
            size = st.st_size;
            grown = Since(start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ended != pid) {
        std::perror("bench_peak");
        return 1;
    }
    std::printf("%.3f %ld", Since(start), usage.ru_maxrss);
    if (watched != nullptr) {
        std::printf(" %.3f %lld", grown, static_cast<long long>(size));
    }
    std::printf("\n");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
