// Which boot loader generation a package's public version belongs to: the older one
// keeps its environment in 512 KiB blocks, the newer one in 128 KiB blocks.
#pragma once

#include <cstdint>

inline constexpr uint32_t ENV_BLOCK_SIZE_LARGE = 0x80000;
inline constexpr uint32_t ENV_BLOCK_SIZE_SMALL = 0x20000;

// True when characters 3-4 of `pubVersion` are above "22", or "22" with characters
// 6-7 at "15" or above (byte-string comparisons; a shorter text compares lower).
bool update_nvram_IsSmallEnvGeneration(const char* pubVersion);
// The environment block size the boot loader of `pubVersion` expects.
uint32_t update_nvram_EnvBlockSize(const char* pubVersion);
