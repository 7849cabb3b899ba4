#include "support/crc_table.h"

#include <bit>
#include <cstring>

#include "support/crc_tables.h"

namespace {

const auto& T = kCrcTables;

// Four chains take turns 16 bytes at a time: chain j owns blocks j, j + 4, j + 8, ...
// Their lookups do not wait on each other, so the CPU keeps several in flight, and
// within a block only the first eight bytes wait on the chain's value. A chain's value
// after its block is placed 64 bytes on, at its next block, which is why its tables are
// those for 48 to 63 following zero bytes. Sixteen bytes a step measured faster than
// eight with four to eight chains on x86-64; the tables (24 KiB in all) still fit the
// recorder's level-1 cache.
constexpr size_t kChains = 4;
constexpr size_t kBlock = 16;
constexpr size_t kRound = kBlock * kChains;
constexpr CrcTables<kBlock> kChainTables = UPDATE_MakeCrcTables<kBlock>(kRound - kBlock);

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

// Byte i of the word is looked up in table First + 7 - i: the first byte has the most
// after it. GCC 12 with the sanitizers' instrumentation mixes up the two table sets
// after inlining and warns of an access past the smaller one; the assertion below is
// the real bound.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
template <size_t First, size_t N>
inline uint32_t Lookup(const CrcTables<N>& t, uint64_t w) {
    static_assert(First + 8 <= N, "a word needs eight tables");
    const auto lo = static_cast<uint32_t>(w);
    const auto hi = static_cast<uint32_t>(w >> 32);
    return t[First + 7][lo & 0xff] ^ t[First + 6][(lo >> 8) & 0xff] ^
           t[First + 5][(lo >> 16) & 0xff] ^ t[First + 4][lo >> 24] ^ t[First + 3][hi & 0xff] ^
           t[First + 2][(hi >> 8) & 0xff] ^ t[First + 1][(hi >> 16) & 0xff] ^ t[First][hi >> 24];
}
#pragma GCC diagnostic pop

// Whole rounds but the last; returns the bytes taken. The last round's blocks take the
// chains' values in and go through the single chain.
size_t CrcRounds(const uint8_t* p, size_t len, uint32_t& crc) {
    const size_t rounds = len / kRound;
    if (rounds < 2) {
        return 0;
    }
    uint32_t c[kChains] = {crc};
    for (size_t r = 0; r + 1 < rounds; ++r, p += kRound) {
#pragma GCC unroll 4
        for (size_t j = 0; j < kChains; ++j) {
            const uint8_t* b = p + kBlock * j;
            c[j] = Lookup<8>(kChainTables, LoadWord(b, c[j])) ^
                   Lookup<0>(kChainTables, LoadWord(b + 8, 0));
        }
    }
    crc = c[0];
    for (size_t j = 0; j < kChains; ++j) {
        const uint8_t* b = p + kBlock * j;
        crc = Lookup<0>(T, LoadWord(b, crc) ^ (j > 0 ? __builtin_bswap32(c[j]) : 0));
        crc = Lookup<0>(T, LoadWord(b + 8, crc));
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
        crc = Lookup<0>(T, LoadWord(p, crc));
    }
    for (; len > 0; --len) {
        crc = CrcByte(crc, *p++);
    }
    return crc;
}
