// Holders for the descriptors of the platform seam: an MTD or NVRAM descriptor must be
// closed through the seam that opened it, never with a plain close(2).
#pragma once

#include "support/fd_holder.h"
#include "support/platform.h"

using UniqueMtdFd = FdHolder<platform::mtd_close>;
using UniqueNvramFd = FdHolder<platform::nvram_close>;
