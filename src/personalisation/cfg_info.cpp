/*
 * Hands an optional configuration file to the platform's loader as one logged shell command, its
 * path quoted to stay one word.
 */
#include "personalisation/cfg_info.h"

#include <unistd.h>

#include <string>

#include "support/device_tools.h"
#include "support/log.h"
#include "support/runner.h"

int UPDATE_LoadCfgInfo(const char* path) {
    if (access(path, F_OK) != 0) {
        return 0;
    }
    std::string cmd = std::string(TOOL_LOADTOOLS) + " " + UPDATE_ShellQuote(path) + " CfgInfo";
    UPDATE_LOG_FILE("%s\n", cmd.c_str());
    return UPDATE_System(cmd.c_str());
}
