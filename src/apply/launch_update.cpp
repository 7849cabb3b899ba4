#include "apply/launch_update.h"

#include <atomic>
#include <string>
#include <string_view>

#include "support/device_tools.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/runner.h"

namespace {

constexpr size_t kMaxCmdChars = 511;

std::atomic<bool> g_relaunchWaiting{false};

// Marks the wait for the relaunched tool, which reports to the progress file only, so
// the watch does not take its silence for a stall.
struct RelaunchWait {
    RelaunchWait() { UPDATE_SetRelaunchWait(true); }
    ~RelaunchWait() { UPDATE_SetRelaunchWait(false); }
    RelaunchWait(const RelaunchWait&) = delete;
    RelaunchWait& operator=(const RelaunchWait&) = delete;
};

void AppendWords(std::string& cmd, std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > at) {
            cmd += ' ';
            cmd += UPDATE_ShellQuote(text.substr(at, end - at));
        }
        at = end + 1;
    }
}

}  // namespace

bool UPDATE_RelaunchWaiting() {
    return g_relaunchWaiting.load();
}

void UPDATE_SetRelaunchWait(bool waiting) {
    g_relaunchWaiting.store(waiting);
}

int UPDATE_LaunchUpdate(const char* dir, const char* szUpdatePara) {
    std::string cmd = std::string("chmod +x ") + PATH_PACKAGE_TOOL + ";" + PATH_PACKAGE_TOOL +
                      " update -local " + UPDATE_ShellQuote(dir);
    AppendWords(cmd, szUpdatePara != nullptr ? szUpdatePara : "");
    cmd += " -loop";
    if (cmd.size() > kMaxCmdChars) {
        // A cut line would start the tool with other words than asked for.
        UPDATE_LOG("Launch update cmd (%s) is longer than %zu characters, not run\n", cmd.c_str(),
                   kMaxCmdChars);
        return -1;
    }
    UPDATE_LOG_FILE("%s\n", cmd.c_str());
    UPDATE_LOG("Launch update cmd (%s)\n", cmd.c_str());
    int ret;
    {
        RelaunchWait waiting;
        ret = UPDATE_System(cmd.c_str());
    }
    if (ret != 0) {
        UPDATE_LOG("Launch update cmd (%s) failed\n", cmd.c_str());
        // Its own cause, when it told one, is on the console above.
        UPDATE_SetCause("the package's update tool %s ended with status %d", PATH_PACKAGE_TOOL,
                        ret);
    }
    return ret;
}
