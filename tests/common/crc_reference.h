// The package checksum bit at a time, straight from the polynomial: shares nothing with
// the tool's tables, so the methods are checked against it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testcommon {

inline uint32_t ReferenceMpeg2(const uint8_t* p, size_t n, uint32_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint32_t>(p[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc << 1) ^ (0x04C11DB7u & (0u - (crc >> 31)));
        }
    }
    return crc;
}

}  // namespace testcommon
