// The fix-up of the slave chip's boot command in NVRAM for one slave memory layout.
#pragma once

#include <cstdint>

// Reads "slave_bootcmd", rebuilds it when its load addresses belong to another layout
// and writes it back. 0 when it was right or was rewritten; -1 when it cannot be decoded
// or the layout is unknown; -2 when the NVRAM driver fails.
int update_nvram_FixupSlaveCmdEnv4Hi3536(uint8_t layout);
