#include "apply/link_package.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/log.h"

int UPDATE_LinkPackage(const UPDATE_LINK_S* link) {
    if (::link(link->BinPath, link->LinkPath) != 0) {
        UPDATE_LOG("failed to create hard link %s for %s, error %s\n", link->LinkPath,
                   link->BinPath, std::strerror(errno));
        return -1;
    }
    UPDATE_LOG_FILE("create hard link %s success\n", link->LinkPath);
    return 0;
}
