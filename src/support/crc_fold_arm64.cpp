// The folding method on 64-bit ARM: PMULL (the ARMv8 cryptographic extension), where
// the kernel reports it. Only these functions may use the extension: the rest of the
// program runs on every ARMv8.
#include "support/crc_fold.h"

#if defined(CRC_FOLD_PMULL)
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>

#define CRC_FOLD_TARGET __attribute__((target("+crypto")))
#include "support/crc_fold_loop.h"

namespace {

struct Pmull {
    using V = uint64x2_t;

    // Byte 0 of memory becomes the register's top byte.
    CRC_FOLD_TARGET static V Reverse(uint8x16_t b) {
        const uint8x16_t r = vrev64q_u8(b);
        return vreinterpretq_u64_u8(vextq_u8(r, r, 8));
    }
    CRC_FOLD_TARGET static V Load(const uint8_t* p) { return Reverse(vld1q_u8(p)); }
    CRC_FOLD_TARGET static void Store(uint8_t* p, V v) {
        vst1q_u8(p, vreinterpretq_u8_u64(Reverse(vreinterpretq_u8_u64(v))));
    }
    CRC_FOLD_TARGET static V Constants(uint32_t high, uint32_t low) {
        return vcombine_u64(vcreate_u64(low), vcreate_u64(high));
    }
    CRC_FOLD_TARGET static V Fold(V a, V k) {
        const poly128_t lo = vmull_p64(vgetq_lane_u64(a, 0), vgetq_lane_u64(k, 0));
        const poly128_t hi = vmull_high_p64(vreinterpretq_p64_u64(a), vreinterpretq_p64_u64(k));
        return veorq_u64(vreinterpretq_u64_p128(lo), vreinterpretq_u64_p128(hi));
    }
    CRC_FOLD_TARGET static V Xor(V a, V b) { return veorq_u64(a, b); }
    CRC_FOLD_TARGET static V Top32(uint32_t v) {
        return vcombine_u64(vcreate_u64(0), vcreate_u64(uint64_t{v} << 32));
    }
};

}  // namespace

bool UPDATE_CrcFoldCpuHas() {
    return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
}

uint32_t UPDATE_CrcFoldUpdate(const void* buf, size_t len, uint32_t crc) {
    // Eight accumulators: enough independent multiplies to cover the instruction's latency.
    return UPDATE_CrcFoldAny<Pmull, 8>(buf, len, crc);
}

size_t UPDATE_CrcFoldKernels(const CrcFoldKernel** kernels) {
    static constexpr CrcFoldKernel kKernels[] = {{"fold128", UPDATE_CrcFoldUpdate}};
    *kernels = kKernels;
    return UPDATE_CrcFoldCpuHas() ? 1 : 0;
}

#endif
