/*
 * Turns signature fields into trailer bytes and back, and checks how a package's table lies
 * against the signed length. On the writing side the trailer is filled first, then its checksum is
 * steered to a wanted value by running the CRC backwards from that value. On the reading side the
 * footer at the file's end decides whether there is a trailer at all, and the fields are taken
 * after its size has been accepted. Reads go through pread, so the caller's file position does not
 * move. No signature is computed or verified here.
 */
#include "package/signature_trailer.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "shared/package_format.h"
#include "support/crc.h"
#include "support/crc_tables.h"

namespace {

// Each byte is widened before its shift, so the result depends on neither host byte order nor
// alignment, and a high p[3] never shifts into an int's sign bit. Bytes 80 00 00 00 give 128.
uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t LoadLe64(const uint8_t* p) {
    return uint64_t{LoadLe32(p)} | uint64_t{LoadLe32(p + 4)} << 32;
}

// `bytes` may be at most 8, since a larger count would shift a 64-bit value by 64 or more.
void StoreLe(uint8_t* p, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The checksum step is undone one byte at a time: the low byte of every table entry is
// distinct, so it names the entry that was folded in.
constexpr std::array<uint8_t, 256> MakeLowByteIndex() {
    std::array<uint8_t, 256> index{};
    for (uint32_t i = 0; i < 256; ++i) {
        index[kCrcTables[0][i] & 0xff] = static_cast<uint8_t>(i);
    }
    return index;
}

constexpr std::array<uint8_t, 256> kLowByteIndex = MakeLowByteIndex();

constexpr bool LowBytesDistinct() {
    for (uint32_t i = 0; i < 256; ++i) {
        // Had two entries shared a low byte, the later would have overwritten the earlier in the
        // index and the earlier's lookup would fail here, stopping the build.
        if (kLowByteIndex[kCrcTables[0][i] & 0xff] != i) {
            return false;
        }
    }
    return true;
}
static_assert(LowBytesDistinct());

// The state from which one zero byte leads to `crc`.
uint32_t UndoZeroByte(uint32_t crc) {
    // The forward step shifts the state left by eight, leaving its low byte zero before the table
    // entry is XORed in. The low byte seen now is therefore the entry's own and reveals the byte
    // that was shifted out at the top.
    const uint8_t top = kLowByteIndex[crc & 0xff];
    return ((crc ^ kCrcTables[0][top]) >> 8) | uint32_t{top} << 24;
}

}  // namespace

void UPDATE_CrcPatch(uint32_t crc, uint32_t target, uint8_t patch[4]) {
    // Four bytes XORed into the state and then four zero bytes is the same step, so the
    // patch is the state now against the state four zero bytes before the target.
    uint32_t before = target;
    for (int i = 0; i < 4; ++i) {
        before = UndoZeroByte(before);
    }
    const uint32_t p = crc ^ before;
    for (int i = 0; i < 4; ++i) {
        // The checksum takes each byte in at the top of its state, so the patch goes out high byte
        // first: 0x11223344 becomes 11 22 33 44.
        patch[i] = static_cast<uint8_t>(p >> (24 - 8 * i));
    }
}

void UPDATE_BuildSignatureTrailer(const PACKAGE_SIGNATURE_S& sig, uint32_t crcBefore,
                                  uint32_t crcTarget, uint8_t trailer[SIGNATURE_TRAILER_SIZE]) {
    // Clears the reserved bytes too, which the reader requires to be zero.
    std::memset(trailer, 0, SIGNATURE_TRAILER_SIZE);
    StoreLe(trailer + SIGNATURE_SCHEME_OFFSET, sig.Scheme, 4);
    StoreLe(trailer + SIGNATURE_COVERED_OFFSET, sig.Covered, 8);
    std::memcpy(trailer + SIGNATURE_KEY_ID_OFFSET, sig.KeyId, sizeof sig.KeyId);
    std::memcpy(trailer + SIGNATURE_SIG_OFFSET, sig.Signature, sizeof sig.Signature);
    StoreLe(trailer + SIGNATURE_TRAILER_SIZE_OFFSET, SIGNATURE_TRAILER_SIZE, 4);
    std::memcpy(trailer + SIGNATURE_MAGIC_OFFSET, SIGNATURE_MAGIC, sizeof SIGNATURE_MAGIC);
    // Must follow the stores above, because the patch is worked out from the checksum of the bytes
    // in front of it.
    const uint32_t crc = UPDATE_CrcUpdate(trailer, SIGNATURE_CRC_PATCH_OFFSET, crcBefore);
    UPDATE_CrcPatch(crc, crcTarget, trailer + SIGNATURE_CRC_PATCH_OFFSET);
}

// `sig` is filled before the last checks, so its contents count only when SIGNATURE_PRESENT is
// returned.
int UPDATE_ReadSignatureTrailer(int fd, uint64_t size, PACKAGE_SIGNATURE_S* sig, const char** why) {
    *why = "";
    if (size < PACKAGE_PAYLOAD_OFFSET + SIGNATURE_FOOTER_SIZE) {
        return SIGNATURE_ABSENT;
    }
    uint8_t footer[SIGNATURE_FOOTER_SIZE];
    const off_t footerAt = static_cast<off_t>(size - SIGNATURE_FOOTER_SIZE);
    if (::pread(fd, footer, sizeof footer, footerAt) != static_cast<ssize_t>(sizeof footer)) {
        *why = "its last bytes cannot be read";
        return SIGNATURE_DAMAGED;
    }
    if (std::memcmp(footer + 4, SIGNATURE_MAGIC, sizeof SIGNATURE_MAGIC) != 0) {
        return SIGNATURE_ABSENT;
    }
    const uint32_t trailerSize = LoadLe32(footer);
    // The size check at the top keeps this subtraction from wrapping. Together with the exact size
    // test below, it also ensures that the trailer starts no earlier than the payload.
    if (trailerSize > size - PACKAGE_PAYLOAD_OFFSET) {
        *why = "the trailer claims more bytes than the payload has";
        return SIGNATURE_DAMAGED;
    }
    if (trailerSize != SIGNATURE_TRAILER_SIZE) {
        *why = "the trailer size is not 128";
        return SIGNATURE_DAMAGED;
    }
    uint8_t trailer[SIGNATURE_TRAILER_SIZE];
    const uint64_t at = size - SIGNATURE_TRAILER_SIZE;
    if (::pread(fd, trailer, sizeof trailer, static_cast<off_t>(at)) !=
        static_cast<ssize_t>(sizeof trailer)) {
        *why = "the trailer cannot be read";
        return SIGNATURE_DAMAGED;
    }
    sig->Scheme = LoadLe32(trailer + SIGNATURE_SCHEME_OFFSET);
    sig->Covered = LoadLe64(trailer + SIGNATURE_COVERED_OFFSET);
    std::memcpy(sig->KeyId, trailer + SIGNATURE_KEY_ID_OFFSET, sizeof sig->KeyId);
    std::memcpy(sig->Signature, trailer + SIGNATURE_SIG_OFFSET, sizeof sig->Signature);
    // Ties the signed length to this file: at 10000 bytes the trailer starts at 9872, and any
    // other Covered would leave a gap or overlap.
    if (sig->Covered != at) {
        *why = "the signed length is not the trailer's offset";
        return SIGNATURE_DAMAGED;
    }
    if (sig->Scheme != SIGNATURE_SCHEME_ED25519_SHA512) {
        *why = "the signature scheme is unknown";
        return SIGNATURE_DAMAGED;
    }
    // Bytes outside the signature that could change unnoticed would make two files
    // one signed package.
    if (LoadLe32(trailer + SIGNATURE_RESERVED_OFFSET) != 0) {
        *why = "its reserved bytes are not zero";
        return SIGNATURE_DAMAGED;
    }
    return SIGNATURE_PRESENT;
}

int UPDATE_FirstImagePastSigned(int fd, uint64_t covered) {
    uint32_t count = 0;
    if (::pread(fd, &count, sizeof count, PACKAGE_COUNT_OFFSET) != sizeof count) {
        return -1;
    }
    // The second bound keeps an oversized count from taking the loop past the table's last
    // possible entry.
    for (uint32_t i = 0; i < count && i < PACKAGE_MAX_SUB_IMAGES; ++i) {
        SUB_IMAGE_S e{};
        const off_t at = static_cast<off_t>(PACKAGE_TABLE_OFFSET + i * sizeof e);
        if (::pread(fd, &e, sizeof e, at) != sizeof e) {
            return -1;
        }
        // The sum is made in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32
        // and seem covered. An image ending exactly at `covered` passes, and an entry of length
        // zero counts as absent.
        if (e.FileLength != 0 && uint64_t{e.FileOffset} + e.FileLength > covered) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void UPDATE_KeyFingerprint(const uint8_t keyId[SIGNATURE_KEY_ID_SIZE],
                           char text[SIGNATURE_FINGERPRINT_CHARS + 1]) {
    for (size_t i = 0; i < SIGNATURE_FINGERPRINT_CHARS / 2; ++i) {
        // Size 3 leaves room for two digits and a NUL. The next pair overwrites that NUL, and the
        // last one ends the text.
        std::snprintf(text + 2 * i, 3, "%02x", keyId[i]);
    }
}
