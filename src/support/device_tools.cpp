/*
 * Runs a shell command for its first output line; unless size is 0, a failure leaves out as an
 * empty string.
 */
#include "support/device_tools.h"

#include <cstdio>

#include "support/stdio_holders.h"

int UPDATE_ReadCommandLine(const char* command, char* out, size_t size) {
    if (size == 0) {
        return -1;
    }
    out[0] = '\0';
    UniquePipe pipe(popen(command, "r"));
    if (!pipe) {
        return -1;
    }
    if (std::fgets(out, static_cast<int>(size), pipe.get()) == nullptr) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}
