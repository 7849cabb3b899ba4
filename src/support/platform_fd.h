// Holders for descriptors of the platform seam: each closes through the seam's own
// close, so the simulator's flash model never sees a descriptor vanish behind its back.
#pragma once

#include "support/file_io.h"
#include "support/platform.h"

// An MTD device descriptor from platform::mtd_open.
using UniqueMtdFd = UniqueDescriptor<platform::mtd_close>;
// An NVRAM driver descriptor from platform::nvram_open.
using UniqueNvramFd = UniqueDescriptor<platform::nvram_close>;
