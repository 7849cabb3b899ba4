// One NVRAM variable as exchanged with the NVRAM driver /dev/hal_nvram, and the
// driver's requests.
#pragma once

struct NVRAM_ENV_S {
    char szName[64];     // zero-terminated
    char szValue[5120];  // zero-terminated; filled on a get, taken on a set
};
static_assert(sizeof(NVRAM_ENV_S) == 5184, "the driver takes the item by address");

// Bounds for printing the fields ("%.*s"): a careless caller may leave one unterminated.
inline constexpr int NVRAM_NAME_CHARS = static_cast<int>(sizeof NVRAM_ENV_S::szName);
inline constexpr int NVRAM_VALUE_CHARS = static_cast<int>(sizeof NVRAM_ENV_S::szValue);

// The NVRAM driver's requests.
constexpr unsigned long NVRAM_IOCTL_GET = 0x00040614;
constexpr unsigned long NVRAM_IOCTL_SET = 0x00040615;
