// The user-interface languages: numbers 0 to 127, their codes, and the supported set.
#pragma once

#include <cstdint>

// Language n is bit (n % 32) of word (n / 32).
inline constexpr int LANG_WORDS = 4;
inline constexpr unsigned LANG_COUNT = 128;
// The default language byte when the unit names none.
inline constexpr uint8_t LANG_NONE = 255;

struct LANG_CODE_S {
    uint32_t Id;
    char Code[20];
};

// The code of the first table place whose id is `id`; nullptr when no place has it.
const char* UPDATE_LangCode(uint8_t id);
// 1 when `id` is below 128 and its bit is set in `support`, otherwise 0.
int UPDATE_LangSupported(const uint32_t support[LANG_WORDS], unsigned id);
