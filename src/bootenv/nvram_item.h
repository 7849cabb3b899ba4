// The item exchanged with the NVRAM driver, and the write that other subsystems ask of
// the boot environment.
#pragma once

#include "support/platform.h"

// Writes `item` through the NVRAM driver; messages on the console only. 0, or -1 when
// the device cannot be opened or the request fails.
int SetEnvToFlash(NVRAM_ENV_S* item);
