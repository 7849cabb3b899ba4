/*
 * Reads two two-character groups at fixed offsets of a version text and compares them as bytes to
 * pick one of two environment block sizes.
 */
#include "bootenv/env_generation.h"

#include <cstring>
#include <string_view>

namespace {

// Two characters from `pos`, fewer where the text ends first.
std::string_view Group(const char* text, size_t pos) {
    const size_t len = strnlen(text, pos + 2);
    return len <= pos ? std::string_view() : std::string_view(text + pos, len - pos);
}

}  // namespace

bool update_nvram_IsSmallEnvGeneration(const char* pubVersion) {
    const std::string_view release = Group(pubVersion, 3);
    if (release != "22") {
        return release > "22";
    }
    // "xx.22.14" is decided here: "14" sorts below "15", so the large block is chosen.
    return Group(pubVersion, 6) >= "15";
}

uint32_t update_nvram_EnvBlockSize(const char* pubVersion) {
    return update_nvram_IsSmallEnvGeneration(pubVersion) ? ENV_BLOCK_SIZE_SMALL
                                                         : ENV_BLOCK_SIZE_LARGE;
}
