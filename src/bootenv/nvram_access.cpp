#include "bootenv/nvram_access.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "support/device_tools.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/platform_fd.h"

namespace {

// The item's text fields may come unterminated from a careless caller; never print
// past them.
constexpr int kNameField = static_cast<int>(sizeof(NVRAM_ENV_S{}.szName));
constexpr int kValueField = static_cast<int>(sizeof(NVRAM_ENV_S{}.szValue));

// The driver takes the item by a writable address even for a set.
int Request(int fd, unsigned long request, const NVRAM_ENV_S* item) {
    NVRAM_ENV_S copy;
    std::memcpy(&copy, item, sizeof copy);
    return platform::nvram_request(fd, request, &copy);
}

}  // namespace

int update_nvram_GetEnv(NVRAM_ENV_S* item) {
    UniqueNvramFd fd(platform::nvram_open(NVRAM_DEVICE, O_RDWR));
    if (!fd.valid()) {
        UPDATE_LOG("open %s\n", NVRAM_DEVICE);
        return -2;
    }
    if (platform::nvram_request(fd.get(), NVRAM_IOCTL_GET, item) != 0) {
        UPDATE_LOG("Failed to get nvram value of %.*s, errno(%s)\n", kNameField, item->szName,
                   std::strerror(errno));
        return -2;
    }
    return 0;
}

int update_nvram_SetEnv(const NVRAM_ENV_S* item) {
    UniqueNvramFd fd(platform::nvram_open(NVRAM_DEVICE, O_RDWR));
    if (!fd.valid()) {
        UPDATE_LOG("open %s\n", NVRAM_DEVICE);
        return -2;
    }
    if (Request(fd.get(), NVRAM_IOCTL_SET, item) != 0) {
        UPDATE_LOG("Failed to set nvram value(%.*s) of %.*s, errno(%s)\n", kValueField,
                   item->szValue, kNameField, item->szName, std::strerror(errno));
        return -2;
    }
    return 0;
}

int SetEnvToFlash(const NVRAM_ENV_S* item) {
    UniqueNvramFd fd(platform::nvram_open(NVRAM_DEVICE, O_RDWR));
    if (!fd.valid()) {
        UPDATE_LOG_CONSOLE("open %s failed in %s at line %d\n", NVRAM_DEVICE, __func__, __LINE__);
        return -1;
    }
    if (Request(fd.get(), NVRAM_IOCTL_SET, item) < 0) {
        UPDATE_LOG_CONSOLE("Failed to set nvram value(%.*s) of %.*s, errno(%s)\n", kValueField,
                           item->szValue, kNameField, item->szName, std::strerror(errno));
        return -1;
    }
    return 0;
}
