// The folding loop of the carry-less-multiply methods, one for every CPU that has the
// instruction: what differs between them is how 16 bytes become a register and how
// two registers multiply, which `Ops` gives.
//
// The checksum is MSB first: byte-swapped, 16 bytes of the package are one 128-bit
// polynomial with x^127 the first byte's top bit, and bit i of a register is x^i, so a
// carry-less product needs no bit reversal. A 128-bit value A followed by n more bits
// equals (A_hi x^(n+64) + A_lo x^n); both powers are replaced by their residues, and
// the products (under 96 bits) are added to the data n bits on.
//
// The including file defines CRC_FOLD_TARGET: the attribute that lets a function use
// the instruction (empty where the whole file is compiled for it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crc_table.h"
#include "support/crc_tables.h"

// Ops::V is the register type, and Ops has:
//   V Load(const uint8_t* p)        16 bytes as one polynomial
//   void Store(uint8_t* p, V v)     the inverse of Load
//   V Constants(uint32_t high, uint32_t low)
//   V Fold(V a, V k)                a_hi * k_hi + a_lo * k_lo
//   V Xor(V a, V b)
//   V Top32(uint32_t v)             v as the register's top 32 bits, the rest zero
template <class Ops, uint64_t Bits>
CRC_FOLD_TARGET inline typename Ops::V UPDATE_CrcFoldConstants() {
    constexpr uint32_t kHigh = UPDATE_CrcXPowMod(Bits + 64);
    constexpr uint32_t kLow = UPDATE_CrcXPowMod(Bits);
    return Ops::Constants(kHigh, kLow);
}

// Ends a fold: `r` holds everything before `p`; the remaining whole 16-byte blocks fold
// into it, and the table method takes the last bytes.
template <class Ops>
CRC_FOLD_TARGET uint32_t UPDATE_CrcFoldTail(typename Ops::V r, const uint8_t* p, size_t len) {
    const typename Ops::V k128 = UPDATE_CrcFoldConstants<Ops, 128>();
    for (; len >= 16; len -= 16, p += 16) {
        r = Ops::Xor(Ops::Fold(r, k128), Ops::Load(p));
    }
    // What is left is a 128-bit polynomial with the same residue as everything so far:
    // its checksum from 0 is the running value, which the tail continues.
    uint8_t rest[16];
    Ops::Store(rest, r);
    const uint32_t crc = UPDATE_CrcTableUpdate(rest, sizeof rest, 0);
    return UPDATE_CrcTableUpdate(p, len, crc);
}

// At least 16 * N bytes: N accumulators, 16 bytes apart, fold 128 * N bits at a time;
// they then fold into one. The loops are unrolled so that the accumulators live in
// registers: kept in memory, every fold would store and reload them.
template <class Ops, int N>
CRC_FOLD_TARGET uint32_t UPDATE_CrcFoldBlocks(const uint8_t* p, size_t len, uint32_t crc) {
    using V = typename Ops::V;
    constexpr size_t kStride = 16 * N;
    const V kStep = UPDATE_CrcFoldConstants<Ops, 8 * kStride>();
    const V k128 = UPDATE_CrcFoldConstants<Ops, 128>();
    V x[N];
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i) {
        x[i] = Ops::Load(p + 16 * i);
    }
    // The running value is the first 32 bits of what follows it.
    x[0] = Ops::Xor(x[0], Ops::Top32(crc));
    p += kStride;
    len -= kStride;
    for (; len >= kStride; len -= kStride, p += kStride) {
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i) {
            x[i] = Ops::Xor(Ops::Fold(x[i], kStep), Ops::Load(p + 16 * i));
        }
    }
    V r = x[0];
#pragma GCC unroll 16
    for (int i = 1; i < N; ++i) {
        r = Ops::Xor(Ops::Fold(r, k128), x[i]);
    }
    return UPDATE_CrcFoldTail<Ops>(r, p, len);
}

// Continues a checksum: short inputs go to the table method whole.
template <class Ops, int N>
uint32_t UPDATE_CrcFoldAny(const void* buf, size_t len, uint32_t crc) {
    if (len < 16 * N) {
        return UPDATE_CrcTableUpdate(buf, len, crc);
    }
    return UPDATE_CrcFoldBlocks<Ops, N>(static_cast<const uint8_t*>(buf), len, crc);
}
