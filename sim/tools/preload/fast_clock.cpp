// LD_PRELOAD library for tests of long waits: in the process whose executable is
// FAST_CLOCK_EXE, sleep(3) lasts FAST_CLOCK_US microseconds per second asked for
// (default 1000), so a poll loop reaches its limit in a fraction of the time. Other
// processes, and shell sleeps (nanosleep), keep the real length.
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool Chosen() {
    const char* exe = std::getenv("FAST_CLOCK_EXE");
    char self[256] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return exe != nullptr && n > 0 && std::strcmp(self, exe) == 0;
}

}  // namespace

extern "C" unsigned int sleep(unsigned int seconds) {
    long perSecond = 1000000;
    if (Chosen()) {
        const char* text = std::getenv("FAST_CLOCK_US");
        perSecond = text != nullptr ? std::atol(text) : 1000;
        if (perSecond <= 0 || perSecond > 1000000) {
            perSecond = 1000;
        }
    }
    const long long total = static_cast<long long>(seconds) * perSecond;
    timespec wait = {static_cast<time_t>(total / 1000000),
                     static_cast<long>(total % 1000000) * 1000};
    nanosleep(&wait, nullptr);
    return 0;
}
