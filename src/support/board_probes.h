// Which board and boot loader the recorder has, from the board's pseudo-files. Many
// steps ask (the upgrade decision, the boot environment, the version report), so the
// probes sit at the bottom of the tree.
#pragma once

#include <cstddef>

// Sizes of the buffers the probes fill, terminator included.
inline constexpr std::size_t IDENTITY_BOARD_TYPE_SIZE = 128;
inline constexpr std::size_t IDENTITY_UBOOT_REV_SIZE = 128;

// The first line of /proc/board_type without its line end: 0, or -1 and "Unknown" when
// it cannot be read. out: IDENTITY_BOARD_TYPE_SIZE bytes.
int UPDATE_GetBoardType(char* out);
// The same for /proc/uboot_rev. out: IDENTITY_UBOOT_REV_SIZE bytes.
int UPDATE_GetUbootRev(char* out);
