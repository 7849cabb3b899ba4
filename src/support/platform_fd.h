// Holders for descriptors of the platform seam: each closes through the seam's own
// close, so the simulator can drop what it keeps for the descriptor.
#pragma once

#include "support/file_io.h"
#include "support/platform.h"

// An MTD descriptor from platform::mtd_open.
using UniqueMtdFd = BasicUniqueFd<platform::mtd_close>;
// An NVRAM descriptor from platform::nvram_open.
using UniqueNvramFd = BasicUniqueFd<platform::nvram_close>;
