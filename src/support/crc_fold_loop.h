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

// At least 64 bytes: four accumulators, 64 bytes apart, fold 512 bits at a time; they
// then fold into one, which takes the remaining whole 16-byte blocks.
template <class Ops>
CRC_FOLD_TARGET uint32_t UPDATE_CrcFoldBlocks(const uint8_t* p, size_t len, uint32_t crc) {
    using V = typename Ops::V;
    const V k512 = UPDATE_CrcFoldConstants<Ops, 512>();
    const V k128 = UPDATE_CrcFoldConstants<Ops, 128>();
    V x[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = Ops::Load(p + 16 * i);
    }
    // The running value is the first 32 bits of what follows it.
    x[0] = Ops::Xor(x[0], Ops::Top32(crc));
    p += 64;
    len -= 64;
    for (; len >= 64; len -= 64, p += 64) {
        for (int i = 0; i < 4; ++i) {
            x[i] = Ops::Xor(Ops::Fold(x[i], k512), Ops::Load(p + 16 * i));
        }
    }
    V r = x[0];
    for (int i = 1; i < 4; ++i) {
        r = Ops::Xor(Ops::Fold(r, k128), x[i]);
    }
    for (; len >= 16; len -= 16, p += 16) {
        r = Ops::Xor(Ops::Fold(r, k128), Ops::Load(p));
    }
    // What is left is a 128-bit polynomial with the same residue as everything so far:
    // its checksum from 0 is the running value, which the tail continues.
    uint8_t rest[16];
    Ops::Store(rest, r);
    crc = UPDATE_CrcTableUpdate(rest, sizeof rest, 0);
    return UPDATE_CrcTableUpdate(p, len, crc);
}

// Continues a checksum: short inputs go to the table method whole.
template <class Ops>
uint32_t UPDATE_CrcFoldAny(const void* buf, size_t len, uint32_t crc) {
    if (len < 64) {
        return UPDATE_CrcTableUpdate(buf, len, crc);
    }
    return UPDATE_CrcFoldBlocks<Ops>(static_cast<const uint8_t*>(buf), len, crc);
}
