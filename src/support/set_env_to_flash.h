// The one NVRAM write made outside the boot environment's own access: the partition
// writer's, after certain writes.
#pragma once

#include "shared/nvram_item.h"

// Writes `item` through the NVRAM driver; messages on the console only. 0, or -1 when
// the device cannot be opened or the request fails.
int SetEnvToFlash(NVRAM_ENV_S* item);
