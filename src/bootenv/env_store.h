#pragma once

// Rewrites both boot environment copies with checksums over the block size the new
// boot loader expects. 0, or -1 on any failure.
int update_nvram_UpdateEnvCrc();
