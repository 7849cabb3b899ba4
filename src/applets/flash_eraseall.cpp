#include "applets/flash_eraseall.h"

#include <cstdio>

// Stand-in until the applet lands: it says so and fails, so no caller takes an erase
// for done.
int FLASH_ERASEALL_Main(int /*argc*/, char** argv) {
    std::fprintf(stderr, "update: %s is not available yet\n", argv[0]);
    return -1;
}
