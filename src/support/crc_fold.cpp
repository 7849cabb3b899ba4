#include "support/crc_fold.h"

#include "support/crc_table.h"
#include "support/crc_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

// The checksum is MSB first: byte-swapped, 16 bytes of the package are one 128-bit
// polynomial with x^127 the first byte's top bit, and bit i of a register is x^i, so a
// carry-less product needs no bit reversal. A 128-bit value A followed by n more bits
// equals (A_hi x^(n+64) + A_lo x^n); both powers are replaced by their residues, and
// the products (under 96 bits) are added to the data n bits on.
#define CRC_FOLD_TARGET __attribute__((target("pclmul,ssse3")))

template <uint64_t Bits>
CRC_FOLD_TARGET inline __m128i FoldConstants() {
    constexpr uint32_t kHigh = UPDATE_CrcXPowMod(Bits + 64);
    constexpr uint32_t kLow = UPDATE_CrcXPowMod(Bits);
    return _mm_set_epi64x(kHigh, kLow);
}

CRC_FOLD_TARGET inline __m128i Fold(__m128i a, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

CRC_FOLD_TARGET inline __m128i Load(const uint8_t* p, __m128i swap) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
}

// At least 64 bytes: four accumulators, 64 bytes apart, fold 512 bits at a time; they
// then fold into one, which takes the remaining whole 16-byte blocks.
CRC_FOLD_TARGET uint32_t FoldX86(const uint8_t* p, size_t len, uint32_t crc) {
    const __m128i swap = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i k512 = FoldConstants<512>();
    const __m128i k128 = FoldConstants<128>();
    __m128i x[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = Load(p + 16 * i, swap);
    }
    // The running value is the first 32 bits of what follows it.
    x[0] = _mm_xor_si128(x[0], _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    p += 64;
    len -= 64;
    for (; len >= 64; len -= 64, p += 64) {
        for (int i = 0; i < 4; ++i) {
            x[i] = _mm_xor_si128(Fold(x[i], k512), Load(p + 16 * i, swap));
        }
    }
    __m128i r = x[0];
    for (int i = 1; i < 4; ++i) {
        r = _mm_xor_si128(Fold(r, k128), x[i]);
    }
    for (; len >= 16; len -= 16, p += 16) {
        r = _mm_xor_si128(Fold(r, k128), Load(p, swap));
    }
    // What is left is a 128-bit polynomial with the same residue as everything so far:
    // its checksum from 0 is the running value, which the tail continues.
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(r, swap));
    crc = UPDATE_CrcTableUpdate(rest, sizeof rest, 0);
    return UPDATE_CrcTableUpdate(p, len, crc);
}

}  // namespace

bool UPDATE_CrcFoldAvailable() {
    static const bool available =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return available;
}

uint32_t UPDATE_CrcFoldUpdate(const void* buf, size_t len, uint32_t crc) {
    if (len < 64) {
        return UPDATE_CrcTableUpdate(buf, len, crc);
    }
    return FoldX86(static_cast<const uint8_t*>(buf), len, crc);
}

#else

bool UPDATE_CrcFoldAvailable() {
    return false;
}

uint32_t UPDATE_CrcFoldUpdate(const void* buf, size_t len, uint32_t crc) {
    return UPDATE_CrcTableUpdate(buf, len, crc);
}

#endif
