/*
 * Turns a wait's kind and its count of seconds into a sleep. UPDATE_Pause first offers the wait to
 * a hook, if one is set, and sleeps only when none took it; the length comes from a table read
 * once from the environment. Without UPDATE_TEST_PAUSE neither source is compiled in, and a second
 * is 1000 ms.
 */
#include "support/test_pause.h"

#include <thread>

#if UPDATE_TEST_PAUSE
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#endif

namespace {

constexpr std::chrono::milliseconds kSecond{1000};

#if UPDATE_TEST_PAUSE

// Indexed by the value of UPDATE_PAUSE_E, so the order here must stay that of the enum.
constexpr const char* kNames[] = {"watch", "retry", "services", "reboot", "lowspeed"};
constexpr size_t kKinds = std::size(kNames);

std::atomic<UPDATE_PAUSE_HOOK_F> g_hook{nullptr};

// readlink adds no terminator; the zeroed buffer and the byte held back provide it. A longer path
// is cut and so does not match.
bool IsOwnExecutable(std::string_view path) {
    char self[512] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 && path == self;
}

// Milliseconds per second of each wait, -1 where the environment leaves it alone.
std::array<long, kKinds> ReadEnvironment() {
    std::array<long, kKinds> perSecond;
    perSecond.fill(-1);
    const char* text = std::getenv("UPDATE_TEST_PAUSE");
    std::array<long, kKinds> found = perSecond;
    bool mine = true;
    for (std::string_view rest = text != nullptr ? text : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view name = item.substr(0, eq);
        const std::string value(item.substr(eq + 1));
        if (name == "exe") {
            mine = IsOwnExecutable(value);
        }
        for (size_t k = 0; k < kKinds; ++k) {
            if (name == kNames[k]) {
                found[k] = std::strtol(value.c_str(), nullptr, 10);
            }
        }
    }
    // An "exe" item counts for the whole list wherever it stands, so the values wait in `found`
    // until the end; the last "exe" decides.
    return mine ? found : perSecond;
}

long PerSecond(UPDATE_PAUSE_E kind) {
    static const std::array<long, kKinds> perSecond = ReadEnvironment();
    const long ms = perSecond[static_cast<size_t>(kind)];
    // Anything outside 0 to 1000, including the -1 of an unnamed wait, means the real second.
    return ms >= 0 && ms <= kSecond.count() ? ms : kSecond.count();
}

#endif

}  // namespace

std::chrono::milliseconds UPDATE_PauseLength(UPDATE_PAUSE_E kind, unsigned seconds) {
#if UPDATE_TEST_PAUSE
    auto length = std::chrono::milliseconds(PerSecond(kind) * seconds);
    // With "lowspeed=10" a 30 second limit would come to 300 ms; it is raised to 1000.
    if (kind == UPDATE_PAUSE_E::HttpLowSpeed && length < kSecond) {
        length = kSecond;
    }
    return length;
#else
    (void)kind;
    return kSecond * seconds;
#endif
}

bool UPDATE_TestPauseTaken(UPDATE_PAUSE_E kind, unsigned seconds) {
#if UPDATE_TEST_PAUSE
    if (UPDATE_PAUSE_HOOK_F hook = g_hook.load()) {
        hook(kind, seconds);
        return true;
    }
#endif
    (void)kind;
    (void)seconds;
    return false;
}

void UPDATE_Pause(UPDATE_PAUSE_E kind, unsigned seconds) {
    if (!UPDATE_TestPauseTaken(kind, seconds)) {
        std::this_thread::sleep_for(UPDATE_PauseLength(kind, seconds));
    }
}

#if UPDATE_TEST_PAUSE
void UPDATE_SetTestPause(UPDATE_PAUSE_HOOK_F hook) {
    g_hook.store(hook);
}
#endif
