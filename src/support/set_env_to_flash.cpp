// The NVRAM write the partition writer asks for after certain writes; unlike the
// module's own access it reports on the console only.
#include "support/set_env_to_flash.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "support/device_tools.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/platform_fd.h"

int SetEnvToFlash(NVRAM_ENV_S* item) {
    UniqueNvramFd fd(platform::nvram_open(NVRAM_DEVICE, O_RDWR));
    if (!fd.valid()) {
        UPDATE_LOG_CONSOLE("open %s failed in %s at line %d\n", NVRAM_DEVICE, __func__, __LINE__);
        return -1;
    }
    if (platform::nvram_request(fd.get(), NVRAM_IOCTL_SET, item) < 0) {
        UPDATE_LOG_CONSOLE("Failed to set nvram value(%.*s) of %.*s, errno(%s)\n",
                           NVRAM_VALUE_CHARS, item->szValue, NVRAM_NAME_CHARS, item->szName,
                           std::strerror(errno));
        return -1;
    }
    return 0;
}
