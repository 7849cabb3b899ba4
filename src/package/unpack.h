// Copying one image out of a package into a file of its own.
#pragma once

#include <cstdint>

#include "shared/package_format.h"

// Copies FileLength bytes from FileOffset of the package into pszUnpackFileName, which
// is created or truncated with mode 0777 (less the umask). 0, or -1 on failure; a
// package that ends before the image does is a failure, and the cut file stays behind.
int UPDATE_UnpackFile(const char* pszBinFile, uint32_t FileOffset, uint32_t FileLength,
                      const char* pszUnpackFileName);
// Unpacks the package's own update tool (`entry`) to /tmp/busybox.
int UPDATE_UnpackUpdateTool(const SUB_IMAGE_S& entry, const char* pszBinFile);
