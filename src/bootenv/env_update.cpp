#include "bootenv/env_update.h"

#include "support/log.h"

// Stand-in until the environment fix-up lands: it fails rather than report a fix-up
// that did not happen.
int update_nvram_UpdateEnv(int /*mode*/) {
    UPDATE_LOG("the boot environment fix-up is not available yet\n");
    return -1;
}
