#include "personalisation/oem_resources.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "personalisation/oem_paths.h"
#include "support/device_tools.h"
#include "support/log.h"
#include "support/own_files.h"
#include "support/runner.h"

namespace {

int FlashToolWrite(const std::string& file) {
    std::string cmd = std::string(TOOL_FLASH_TOOL) + " w " + UPDATE_ShellQuote(file);
    UPDATE_LOG_FILE("%s\n", cmd.c_str());
    return UPDATE_System(cmd.c_str());
}

// A preparing step that fails must stop the write: what lies at the written path would
// otherwise be an older file (the package's own logo, an earlier resource pack) or half
// of this one, reported as installed.
int Prepare(const std::string& cmd) {
    int ret = UPDATE_System(cmd.c_str());
    if (ret != 0) {
        UPDATE_LOG_FILE("%s failed.\n", cmd.c_str());
    }
    return ret;
}

}  // namespace

int UPDATE_LoadLogoFile(const char* name) {
    std::string source = std::string(OEM_DIR) + "/" + name;
    if (access(source.c_str(), F_OK) != 0) {
        return 0;
    }
    // mv renames: whatever lies under the name in /tmp (a link, another account's file)
    // is replaced, never written through; a directory there makes it fail.
    const std::string target = std::string(OEM_UNPACK_DIR) + "/" + name;
    int ret = Prepare("mv " + UPDATE_ShellQuote(source) + " " + OEM_UNPACK_DIR + "/");
    if (ret != 0) {
        return ret;
    }
    return FlashToolWrite(target);
}

int UPDATE_LoadResFile(const char* name) {
    std::string source = std::string(OEM_DIR) + "/" + name;
    if (access(source.c_str(), F_OK) != 0) {
        return 0;
    }
    std::string wrapped = std::string(OEM_UNPACK_DIR) + "/" + OEM_RES_WRAPPED_NAME;
    // tar writes into the tool's own fresh file, never through a planted name.
    if (UPDATE_PrepareOwnFile(wrapped.c_str(), 0644) != 0) {
        UPDATE_LOG_FILE("cannot create %s: %s\n", wrapped.c_str(), std::strerror(errno));
        return -1;
    }
    int ret = Prepare(std::string("cd ") + OEM_DIR + " && tar zcvf " + wrapped + " " +
                      UPDATE_ShellQuote(name));
    if (ret != 0) {
        return ret;
    }
    return FlashToolWrite(wrapped);
}
