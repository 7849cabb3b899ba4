// The update package file "Program.bin": a 4096-byte header area and the payload.
//
//   0     head        version text, '$'-separated fields, NUL-terminated in 256 bytes
//   256   compatlist  board types separated by '$', NUL-terminated in 1792 bytes
//   2048  SubImageCount (u32)
//   2052  SubImageCount entries of SUB_IMAGE_S
//   4096  payload: the images; the package checksum covers exactly this range
//
// All integers are unsigned 32-bit little-endian. A signed package ends in a signature
// trailer that the payload checksum includes: signed_package.md beside this file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

inline constexpr const char* PACKAGE_FILE_NAME = "Program.bin";

inline constexpr size_t PACKAGE_HEAD_OFFSET = 0;
inline constexpr size_t PACKAGE_HEAD_SIZE = 256;
inline constexpr size_t PACKAGE_COMPATLIST_OFFSET = 256;
inline constexpr size_t PACKAGE_COMPATLIST_SIZE = 1792;
inline constexpr size_t PACKAGE_COUNT_OFFSET = 2048;
inline constexpr size_t PACKAGE_TABLE_OFFSET = 2052;
inline constexpr size_t PACKAGE_PAYLOAD_OFFSET = 4096;

// Positions 0 to 13 are all the active layout uses; they end at offset 4068, inside the
// header area. A larger count would put the table over the payload.
inline constexpr uint32_t PACKAGE_MAX_SUB_IMAGES = 14;

// Characters of each head field that the tool uses.
inline constexpr size_t HEAD_INNER_CHARS = 128;
inline constexpr size_t HEAD_FIELD1_CHARS = 32;
inline constexpr size_t HEAD_PUB_CHARS = 128;
inline constexpr size_t HEAD_CRC_CHARS = 32;
inline constexpr char HEAD_SEPARATOR = '$';

// The compatibility list: names examined and characters of each name compared.
inline constexpr size_t COMPAT_MAX_ENTRIES = 64;
inline constexpr size_t COMPAT_ENTRY_CHARS = 19;

// Packages are read and checksummed with one buffer of this size.
inline constexpr size_t PACKAGE_CHUNK_SIZE = 0x40000;

// One entry of the sub-image table. Every field is naturally aligned, so the layout is
// the file's without packing (packing would forbid references to the fields).
struct SUB_IMAGE_S {
    char FileName[128];    // shown in log lines only
    uint32_t FileLength;   // 0: the package carries no such image
    uint32_t FileOffset;   // from the start of the package file
    uint32_t FlashOffset;  // where the partition writer puts it
    uint32_t Reserved;
};

static_assert(sizeof(SUB_IMAGE_S) == 144);
static_assert(offsetof(SUB_IMAGE_S, FileLength) == 128);
static_assert(offsetof(SUB_IMAGE_S, FileOffset) == 132);
static_assert(offsetof(SUB_IMAGE_S, FlashOffset) == 136);
static_assert(offsetof(SUB_IMAGE_S, Reserved) == 140);
static_assert(PACKAGE_TABLE_OFFSET + PACKAGE_MAX_SUB_IMAGES * sizeof(SUB_IMAGE_S) <=
              PACKAGE_PAYLOAD_OFFSET);
// The table is read into memory as it lies in the file.
static_assert(std::endian::native == std::endian::little);
