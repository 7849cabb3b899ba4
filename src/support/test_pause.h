// Every long wait of the tool, in one place. A simulator build lets tests shorten
// them (UPDATE_TEST_PAUSE in the environment, or a hook of a test program's own); the
// recorder build has neither and always waits the real length.
//
// UPDATE_TEST_PAUSE is a comma-separated list of NAME=VALUE: for each wait below, the
// milliseconds one of its seconds lasts ("reboot=0,services=0"); "exe=PATH" limits the
// list to the process running PATH. Waits it does not name keep their length. The
// recorder's tftp and ftpget read "client=SECONDS", a bound on each attempt.
#pragma once

#include <chrono>

enum class UPDATE_PAUSE_E {
    WatchPoll,     // "watch": between two polls of the watch
    Retry,         // "retry": after a failed write or fetch attempt
    Services,      // "services": for the stopped services to end
    Reboot,        // "reboot": before each signal of the reboot
    HttpLowSpeed,  // "lowspeed": how long a download may stall (whole seconds, at least 1)
};

// The length of `seconds` of the wait `kind`.
std::chrono::milliseconds UPDATE_PauseLength(UPDATE_PAUSE_E kind, unsigned seconds);
// True when a test's hook took this pause in place of the wait.
bool UPDATE_TestPauseTaken(UPDATE_PAUSE_E kind, unsigned seconds);
// Waits `seconds` of the wait `kind` (or lets the hook take it).
void UPDATE_Pause(UPDATE_PAUSE_E kind, unsigned seconds);

#if UPDATE_TEST_PAUSE
// A test program's own pauses: `hook` is called instead of waiting; nullptr waits again.
using UPDATE_PAUSE_HOOK_F = void (*)(UPDATE_PAUSE_E kind, unsigned seconds);
void UPDATE_SetTestPause(UPDATE_PAUSE_HOOK_F hook);
#endif
