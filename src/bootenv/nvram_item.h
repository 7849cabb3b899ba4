// One NVRAM variable as exchanged with the NVRAM driver /dev/hal_nvram.
#pragma once

struct NVRAM_ENV_S {
    char szName[64];
    char szValue[5120];
};

// The NVRAM driver's requests.
constexpr unsigned long NVRAM_IOCTL_GET = 0x00040614;
constexpr unsigned long NVRAM_IOCTL_SET = 0x00040615;
