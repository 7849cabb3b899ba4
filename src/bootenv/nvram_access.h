// Reads and writes of boot loader variables through the NVRAM driver. Each call opens
// /dev/hal_nvram, issues one request and closes it again.
#pragma once

#include "shared/nvram_item.h"

// Fills item->szValue for item->szName. 0, or -2 when the device cannot be opened or
// the driver refuses the request.
int update_nvram_GetEnv(NVRAM_ENV_S* item);
// Stores item->szValue under item->szName. 0, or -2 on an open or request failure.
int update_nvram_SetEnv(NVRAM_ENV_S* item);
