// Tables of the package checksum, generated at compile time from the polynomial.
//
// Table k maps a byte to its contribution when k zero bytes follow it, so that eight
// (or sixteen) bytes are folded in with as many independent lookups. Table 0 is the
// classic byte-at-a-time table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CRC_MPEG2_POLY = 0x04C11DB7u;
inline constexpr size_t CRC_SLICES = 8;

template <size_t N>
using CrcTables = std::array<std::array<uint32_t, 256>, N>;

// The N tables for `first` to `first` + N - 1 following zero bytes.
template <size_t N = CRC_SLICES>
constexpr CrcTables<N> UPDATE_MakeCrcTables(size_t first) {
    std::array<uint32_t, 256> byte{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ CRC_MPEG2_POLY : c << 1;
        }
        byte[i] = c;
    }
    CrcTables<N> t{};
    std::array<uint32_t, 256> cur = byte;
    for (size_t k = 0; k < first + N; ++k) {
        if (k >= first) {
            t[k - first] = cur;
        }
        for (size_t i = 0; i < 256; ++i) {
            cur[i] = (cur[i] << 8) ^ byte[cur[i] >> 24];
        }
    }
    return t;
}

inline constexpr CrcTables<CRC_SLICES> kCrcTables = UPDATE_MakeCrcTables(0);
static_assert(kCrcTables[0][1] == CRC_MPEG2_POLY);

// x^n modulo the polynomial: what a checksum value is multiplied by when n zero bits
// follow it.
constexpr uint32_t UPDATE_CrcXPowMod(uint64_t n) {
    uint64_t r = 1;
    for (uint64_t i = 0; i < n; ++i) {
        r <<= 1;
        if ((r & (uint64_t{1} << 32)) != 0) {
            r ^= (uint64_t{1} << 32) | CRC_MPEG2_POLY;
        }
    }
    return static_cast<uint32_t>(r);
}
