#include "apply/link_package.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/log.h"

int UPDATE_LinkPackage(const UPDATE_LINK_S* link) {
    // Whatever has the second name already (an earlier run's link, another account's
    // file) goes first: it would be given the package's name after the pass.
    if (::unlink(link->LinkPath) != 0 && errno != ENOENT) {
        UPDATE_LOG("failed to remove %s, error %s\n", link->LinkPath, std::strerror(errno));
        return -1;
    }
    if (::link(link->BinPath, link->LinkPath) != 0) {
        UPDATE_LOG("failed to create hard link %s for %s, error %s\n", link->LinkPath,
                   link->BinPath, std::strerror(errno));
        return -1;
    }
    UPDATE_LOG_FILE("create hard link %s success\n", link->LinkPath);
    return 0;
}
