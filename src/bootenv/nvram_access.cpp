/*
 * Exchanges one variable with the NVRAM driver per call, the caller's item serving as both request
 * and answer. The descriptor is held by a local owner, so each return path gives it up.
 */
#include "bootenv/nvram_access.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "support/device_tools.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/platform_fd.h"

int update_nvram_GetEnv(NVRAM_ENV_S* item) {
    UniqueNvramFd fd(platform::nvram_open(NVRAM_DEVICE, O_RDWR));
    if (!fd.valid()) {
        UPDATE_LOG("open %s\n", NVRAM_DEVICE);
        return -2;
    }
    if (platform::nvram_request(fd.get(), NVRAM_IOCTL_GET, item) != 0) {
        // errno is read while the descriptor is still open, so closing it cannot change the
        // reported cause.
        UPDATE_LOG("Failed to get nvram value of %.*s, errno(%s)\n", NVRAM_NAME_CHARS, item->szName,
                   std::strerror(errno));
        return -2;
    }
    return 0;
}

int update_nvram_SetEnv(NVRAM_ENV_S* item) {
    UniqueNvramFd fd(platform::nvram_open(NVRAM_DEVICE, O_RDWR));
    if (!fd.valid()) {
        UPDATE_LOG("open %s\n", NVRAM_DEVICE);
        return -2;
    }
    if (platform::nvram_request(fd.get(), NVRAM_IOCTL_SET, item) != 0) {
        UPDATE_LOG("Failed to set nvram value(%.*s) of %.*s, errno(%s)\n", NVRAM_VALUE_CHARS,
                   item->szValue, NVRAM_NAME_CHARS, item->szName, std::strerror(errno));
        return -2;
    }
    return 0;
}
