// The folding method on x86-64: PCLMULQDQ, with SSSE3 for the byte swap.
#include "support/crc_fold.h"

#if defined(CRC_FOLD_PCLMUL)
#include <immintrin.h>

// Must come before the include below, whose templates use it. Set per function, it leaves the rest
// of the program free of these instructions.
#define CRC_FOLD_TARGET __attribute__((target("pclmul,ssse3")))
#include "support/crc_fold_loop.h"

namespace {

struct Pclmul {
    using V = __m128i;

    // Reversing 16 bytes twice restores them, so Load and Store share this mask.
    CRC_FOLD_TARGET static V Swap() {
        return _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    }
    CRC_FOLD_TARGET static V Load(const uint8_t* p) {
        return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), Swap());
    }
    CRC_FOLD_TARGET static void Store(uint8_t* p, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(v, Swap()));
    }
    CRC_FOLD_TARGET static V Constants(uint32_t high, uint32_t low) {
        return _mm_set_epi64x(high, low);
    }
    CRC_FOLD_TARGET static V Fold(V a, V k) {
        // 0x00 multiplies the two low halves and 0x11 the two high ones, so Constants must keep
        // the residue for Bits + 64 in the high half.
        return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
    }
    CRC_FOLD_TARGET static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    CRC_FOLD_TARGET static V Top32(uint32_t v) {
        // _mm_set_epi32 takes the highest lane first, so v lands in bits 96 to 127.
        return _mm_set_epi32(static_cast<int>(v), 0, 0, 0);
    }
};

}  // namespace

bool UPDATE_CrcFoldCpuHas() {
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

uint32_t UPDATE_CrcFoldUpdate(const void* buf, size_t len, uint32_t crc) {
    return UPDATE_CrcFoldAny<Pclmul>(buf, len, crc);
}

#endif
