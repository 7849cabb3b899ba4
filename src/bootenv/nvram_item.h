// One NVRAM variable as exchanged with the NVRAM driver /dev/hal_nvram.
#pragma once

struct NVRAM_ENV_S {
    char szName[64];
    char szValue[5120];
};
// The driver copies exactly this many bytes, on every target.
static_assert(sizeof(NVRAM_ENV_S) == 5184);

// The NVRAM driver's requests.
constexpr unsigned long NVRAM_IOCTL_GET = 0x00040614;
constexpr unsigned long NVRAM_IOCTL_SET = 0x00040615;

// Writes `item` through the NVRAM driver; messages on the console only. 0, or -1 when
// the device cannot be opened or the request fails.
int SetEnvToFlash(NVRAM_ENV_S* item);
