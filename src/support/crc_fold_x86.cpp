// The folding method on x86-64: PCLMULQDQ, with SSSE3 for the byte swap; where the CPU
// has VPCLMULQDQ with AVX-512, four 128-bit folds per instruction.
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

// Eight accumulators: enough independent multiplies to cover the instruction's latency.
constexpr int kNarrowAccumulators = 8;

uint32_t Fold128(const void* buf, size_t len, uint32_t crc) {
    return UPDATE_CrcFoldAny<Pclmul, kNarrowAccumulators>(buf, len, crc);
}

#define CRC_FOLD_WIDE __attribute__((target("pclmul,ssse3,vpclmulqdq,avx512f,avx512bw")))

// Four lanes of 128 bits, each one polynomial as in Pclmul.
struct Wide {
    using V = __m512i;

    // The masked forms: the plain ones start from an undefined register, which GCC 12
    // takes for a use of an uninitialised value.
    CRC_FOLD_WIDE static V Broadcast(__m128i v) { return _mm512_maskz_broadcast_i32x4(0xffff, v); }

    CRC_FOLD_WIDE static V Load(const uint8_t* p) {
        return _mm512_shuffle_epi8(_mm512_loadu_si512(p), Broadcast(Pclmul::Swap()));
    }
    CRC_FOLD_WIDE static V Constants(uint32_t high, uint32_t low) {
        return Broadcast(Pclmul::Constants(high, low));
    }
    CRC_FOLD_WIDE static V Fold(V a, V k) {
        return _mm512_xor_si512(_mm512_clmulepi64_epi128(a, k, 0x00),
                                _mm512_clmulepi64_epi128(a, k, 0x11));
    }
    CRC_FOLD_WIDE static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
};

template <int I>
CRC_FOLD_WIDE __m128i Lane(Wide::V v) {
    return _mm512_maskz_extracti32x4_epi32(0xff, v, I);
}

template <uint64_t Bits>
CRC_FOLD_WIDE Wide::V WideConstants() {
    return Wide::Constants(UPDATE_CrcXPowMod(Bits + 64), UPDATE_CrcXPowMod(Bits));
}

// At least 256 bytes: four 64-byte accumulators fold 2048 bits at a time, then fold into
// one, which takes the remaining whole 64-byte blocks; its four lanes then become one.
CRC_FOLD_WIDE uint32_t Fold512Blocks(const uint8_t* p, size_t len, uint32_t crc) {
    using V = Wide::V;
    const V k2048 = WideConstants<2048>();
    const V k512 = WideConstants<512>();
    V x0 = Wide::Xor(Wide::Load(p), _mm512_zextsi128_si512(Pclmul::Top32(crc)));
    V x1 = Wide::Load(p + 64);
    V x2 = Wide::Load(p + 128);
    V x3 = Wide::Load(p + 192);
    p += 256;
    len -= 256;
    for (; len >= 256; len -= 256, p += 256) {
        x0 = Wide::Xor(Wide::Fold(x0, k2048), Wide::Load(p));
        x1 = Wide::Xor(Wide::Fold(x1, k2048), Wide::Load(p + 64));
        x2 = Wide::Xor(Wide::Fold(x2, k2048), Wide::Load(p + 128));
        x3 = Wide::Xor(Wide::Fold(x3, k2048), Wide::Load(p + 192));
    }
    V r = Wide::Xor(Wide::Fold(x0, k512), x1);
    r = Wide::Xor(Wide::Fold(r, k512), x2);
    r = Wide::Xor(Wide::Fold(r, k512), x3);
    for (; len >= 64; len -= 64, p += 64) {
        r = Wide::Xor(Wide::Fold(r, k512), Wide::Load(p));
    }
    const __m128i k128 = UPDATE_CrcFoldConstants<Pclmul, 128>();
    __m128i one = Lane<0>(r);
    one = Pclmul::Xor(Pclmul::Fold(one, k128), Lane<1>(r));
    one = Pclmul::Xor(Pclmul::Fold(one, k128), Lane<2>(r));
    one = Pclmul::Xor(Pclmul::Fold(one, k128), Lane<3>(r));
    return UPDATE_CrcFoldTail<Pclmul>(one, p, len);
}

uint32_t Fold512(const void* buf, size_t len, uint32_t crc) {
    if (len < 256) {
        return Fold128(buf, len, crc);
    }
    return Fold512Blocks(static_cast<const uint8_t*>(buf), len, crc);
}

bool CpuHasWide() {
    return __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw");
}

constexpr CrcFoldKernel kKernels[] = {{"fold128", Fold128}, {"fold512", Fold512}};

}  // namespace

bool UPDATE_CrcFoldCpuHas() {
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

size_t UPDATE_CrcFoldKernels(const CrcFoldKernel** kernels) {
    *kernels = kKernels;
    if (!UPDATE_CrcFoldCpuHas()) {
        return 0;
    }
    return CpuHasWide() ? 2 : 1;
}

uint32_t UPDATE_CrcFoldUpdate(const void* buf, size_t len, uint32_t crc) {
    // The CPU does not change under a running program.
    static const auto kernel = CpuHasWide() ? Fold512 : Fold128;
    return kernel(buf, len, crc);
}

#endif
