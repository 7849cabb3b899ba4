// The partition writer: puts one image onto one partition of the active layout with
// the command the flash technology and the partition's role call for.
#pragma once

#include <cstdint>

// The image is a region of a package file. 0 on success, non-zero on failure.
int UPDATE_WriteFlash(const char* device, const char* file, uint32_t partSize, uint32_t flashType,
                      uint32_t fileOffset, uint32_t fileLength, uint32_t flashOffset);
// The single-image variant: the image is a whole fetched file; the system's own
// multi-call tool runs the applets, and the root file system is not probed.
int UPDATE_WriteFlashImage(const char* device, const char* file, uint32_t partSize,
                           uint32_t flashType, uint32_t fileOffset, uint32_t fileLength,
                           uint32_t flashOffset);
