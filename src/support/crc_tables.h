// Tables of the package checksum, generated at compile time from the polynomial.
//
// Table k maps a byte to its contribution when k zero bytes follow it, so that sixteen
// bytes are folded in with sixteen independent lookups. Table 0 is the classic
// byte-at-a-time table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CRC_MPEG2_POLY = 0x04C11DB7u;
inline constexpr size_t CRC_SLICES = 16;

using CrcSliceTables = std::array<std::array<uint32_t, 256>, CRC_SLICES>;

constexpr CrcSliceTables UPDATE_MakeCrcTables() {
    CrcSliceTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ CRC_MPEG2_POLY : c << 1;
        }
        t[0][i] = c;
    }
    for (size_t k = 1; k < CRC_SLICES; ++k) {
        for (size_t i = 0; i < 256; ++i) {
            const uint32_t prev = t[k - 1][i];
            t[k][i] = (prev << 8) ^ t[0][prev >> 24];
        }
    }
    return t;
}

inline constexpr CrcSliceTables kCrcTables = UPDATE_MakeCrcTables();
static_assert(kCrcTables[0][1] == CRC_MPEG2_POLY);
