// One NVRAM variable as exchanged with the NVRAM driver (/dev/hal_nvram).
#pragma once

struct NVRAM_ENV_S {
    char szName[64];     // zero-terminated
    char szValue[5120];  // zero-terminated; filled on a get, taken on a set
};
static_assert(sizeof(NVRAM_ENV_S) == 5184, "the driver takes the item by address");
