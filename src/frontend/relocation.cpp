#include "frontend/relocation.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/device_tools.h"
#include "support/log.h"
#include "support/own_files.h"
#include "support/runner.h"
#include "support/stdio_holders.h"

int RelocateUpdate(char** argv) {
    char self[64] = {0};
    ssize_t len = readlink(PROC_SELF_EXE, self, sizeof self);
    if (len < 0 || static_cast<size_t>(len) >= sizeof self) {
        if (len >= 0) {
            errno = ENAMETOOLONG;
        }
        UPDATE_LOG("read update link failed, error: %s\n", std::strerror(errno));
        return -1;
    }
    self[len] = '\0';
    if (std::strcmp(self, PATH_MEMUPDATE) == 0 || std::strcmp(self, PATH_PACKAGE_TOOL) == 0) {
        return 0;
    }

    // Copied here into a fresh file of root's: "cp -f" would write through a link or into
    // another account's file planted under the name, which root then runs.
    if (UPDATE_CopyToOwnFile(self, PATH_MEMUPDATE, 0755) != 0) {
        int err = errno;
        // The line still names the copy that failed. No log is open yet: the console is
        // the only place it can reach before the recorder reboots.
        std::string cmd = "cp -f " + UPDATE_ShellQuote(self) + " " + PATH_MEMUPDATE;
        UPDATE_LOG("failed to exec cmd %s, iRet %d (%s)\n", cmd.c_str(), -1, std::strerror(err));
        ::unlink(PATH_MEMUPDATE);
        return -1;
    }
    std::fflush(nullptr);
    execv(PATH_MEMUPDATE, argv);
    UPDATE_LOG("failed to start progress %s \n", PATH_MEMUPDATE);
    return -1;
}

int FUNC_CountPid(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    // The process list shows an executable by its base name: "/usr/bin/update", "update"
    // and the relocated copy all count as "update".
    const char* slash = std::strrchr(name, '/');
    const char* base = slash != nullptr && slash[1] != '\0' ? slash + 1 : name;
    // The list is read straight from the search: a file at a fixed /tmp path could be a
    // planted link, whose target the redirection would overwrite.
    std::string search = "pidof " + UPDATE_ShellQuote(base);
    char line[500] = {0};
    {
        UniquePipe pipe(popen(search.c_str(), "r"));
        if (!pipe) {
            UPDATE_LOG_FILE("FUNC_CountPid(),open pipeline err");
            return -1;
        }
        if (std::fgets(line, sizeof line, pipe.get()) == nullptr) {
            UPDATE_LOG_FILE("fgets psResult file failed");
            return -1;
        }
    }
    line[std::strcspn(line, "\n")] = '\0';
    int count = line[0] != '\0' ? 1 : 0;
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == ' ') {
            ++count;
        }
    }
    UPDATE_LOG_FILE("Runing %s count is: %d\n", base, count);
    return count;
}
