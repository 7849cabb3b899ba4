// The two checksums of the tool.
//
// Package checksum: CRC-32/MPEG-2 (polynomial 0x04C11DB7, most significant bit first,
// initial value 0xFFFFFFFF, no final XOR) over the payload, offset 4096 to the end.
// Environment checksum: the standard CRC-32 of zlib, with zlib's chaining convention.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CRC_PACKET_INIT = 0xFFFFFFFFu;

// Continues a package checksum over `len` bytes; start with CRC_PACKET_INIT.
uint32_t UPDATE_CrcUpdate(const void* buf, size_t len, uint32_t crc);
// The package checksum of the open package `fd` (its file position moves). 0 or -1.
int UPDATE_CrcPacket(int fd, uint32_t* crc);
// 0 when the package checksum of the file equals `expected`; -1 otherwise, including
// every failure to compute it.
int UPDATE_CheckCrc(uint32_t expected, const char* pszBinFile);
// Standard CRC-32: 0 starts a computation, a previous result continues it.
uint32_t UPDATE_Crc32(uint32_t crc, const void* buf, size_t len);
