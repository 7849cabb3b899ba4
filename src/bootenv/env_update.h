// The boot environment's entry points for the update worker, the package application
// and the "-fix" request.
#pragma once

// 1 when both environment copies must be rewritten for the block size of the package's
// boot loader, else 0. Reads the versions the upgrade decision recorded.
int update_nvram_NeedUpdateEnv();
// The same decision from its inputs: the installed inner version, the board type, the
// package's public version and the boot loader revision.
int update_nvram_DecideUpdateEnv(const char* innerVersion, const char* boardType,
                                 const char* imagePubVersion, const char* ubootRev);
// Fixes the slave boot command up for slave memory layout `mode` (0 or 1; low 8 bits
// taken). 0 on success, also when nothing had to change; the fix-up's failure otherwise.
int update_nvram_UpdateEnv(int mode);
