// Not built yet. The decision answers "rewrite" so that an update with a boot loader
// reaches the rewrite, which says it is not available and fails: such an update never
// goes on with an environment the new boot loader may reject.
#include "bootenv/env_store.h"
#include "bootenv/env_update.h"
#include "support/log.h"

int update_nvram_NeedUpdateEnv() {
    UPDATE_LOG("the boot environment decision is not available yet\n");
    return 1;
}

int update_nvram_UpdateEnvCrc() {
    UPDATE_LOG("the boot environment rewrite is not available yet\n");
    return -1;
}
