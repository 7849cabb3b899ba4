#pragma once

// The boot-environment fix-up of the "-fix" request; mode 0 or 1.
int update_nvram_UpdateEnv(int mode);
// 1 when the boot environment must be rewritten for the package's boot loader.
int update_nvram_NeedUpdateEnv();
