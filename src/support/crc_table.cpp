#include "support/crc_table.h"

#include <bit>
#include <cstring>

#include "support/crc_tables.h"

namespace {

const auto& T = kCrcTables;

// Four chains take turns word by word: chain j owns words j, j + 4, j + 8, ... Their
// lookups do not wait on each other, so the CPU keeps several in flight. A chain's
// value after its word is placed 32 bytes on, at its next word, which is why its
// tables are those for 24 to 31 following zero bytes.
constexpr size_t kChains = 4;
constexpr size_t kRound = 8 * kChains;
constexpr CrcSliceTables kChainTables = UPDATE_MakeCrcTables(kRound - CRC_SLICES);

inline uint32_t CrcByte(uint32_t crc, uint8_t b) {
    return (crc << 8) ^ T[0][(crc >> 24) ^ b];
}

// The next eight bytes with the running value folded into their first four.
inline uint64_t LoadWord(const uint8_t* p, uint32_t crc) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v ^ __builtin_bswap32(crc);
}

// Byte i of the word is looked up in table 7 - i: the first byte has the most after it.
inline uint32_t Lookup(const CrcSliceTables& t, uint64_t w) {
    const auto lo = static_cast<uint32_t>(w);
    const auto hi = static_cast<uint32_t>(w >> 32);
    return t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
           t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
}

// Whole rounds but the last; returns the bytes taken. The last round's words take the
// chains' values in and go through the single chain.
size_t CrcRounds(const uint8_t* p, size_t len, uint32_t& crc) {
    const size_t rounds = len / kRound;
    if (rounds < 2) {
        return 0;
    }
    uint32_t c[kChains] = {crc, 0, 0, 0};
    for (size_t r = 0; r + 1 < rounds; ++r, p += kRound) {
#pragma GCC unroll 4
        for (size_t j = 0; j < kChains; ++j) {
            c[j] = Lookup(kChainTables, LoadWord(p + 8 * j, c[j]));
        }
    }
    crc = c[0];
    for (size_t j = 0; j < kChains; ++j) {
        crc = Lookup(T, LoadWord(p + 8 * j, crc) ^ (j > 0 ? __builtin_bswap32(c[j]) : 0));
    }
    return rounds * kRound;
}

}  // namespace

uint32_t UPDATE_CrcTableUpdate(const void* buf, size_t len, uint32_t crc) {
    const auto* p = static_cast<const uint8_t*>(buf);
    const size_t taken = CrcRounds(p, len, crc);
    p += taken;
    len -= taken;
    for (; len >= 8; len -= 8, p += 8) {
        crc = Lookup(T, LoadWord(p, crc));
    }
    for (; len > 0; --len) {
        crc = CrcByte(crc, *p++);
    }
    return crc;
}
