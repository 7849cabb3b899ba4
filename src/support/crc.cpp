#include "support/crc.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "shared/package_format.h"
#include "support/crc_tables.h"
#include "support/file_io.h"
#include "support/log.h"

namespace {

const auto& T = kCrcTables;

inline uint32_t CrcByte(uint32_t crc, uint8_t b) {
    return (crc << 8) ^ T[0][(crc >> 24) ^ b];
}

inline uint64_t LoadLe64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

// Sixteen bytes at a time: the running value folds into the first four bytes, and byte
// i of the block is looked up in the table for the 15 - i bytes that follow it.
uint32_t CrcBlocks(const uint8_t* p, size_t blocks, uint32_t crc) {
    for (; blocks > 0; --blocks, p += 16) {
        const uint64_t lo = LoadLe64(p) ^ __builtin_bswap32(crc);
        const uint64_t hi = LoadLe64(p + 8);
        crc = T[15][lo & 0xff] ^ T[14][(lo >> 8) & 0xff] ^ T[13][(lo >> 16) & 0xff] ^
              T[12][(lo >> 24) & 0xff] ^ T[11][(lo >> 32) & 0xff] ^ T[10][(lo >> 40) & 0xff] ^
              T[9][(lo >> 48) & 0xff] ^ T[8][lo >> 56] ^ T[7][hi & 0xff] ^ T[6][(hi >> 8) & 0xff] ^
              T[5][(hi >> 16) & 0xff] ^ T[4][(hi >> 24) & 0xff] ^ T[3][(hi >> 32) & 0xff] ^
              T[2][(hi >> 40) & 0xff] ^ T[1][(hi >> 48) & 0xff] ^ T[0][hi >> 56];
    }
    return crc;
}

}  // namespace

uint32_t UPDATE_CrcUpdate(const void* buf, size_t len, uint32_t crc) {
    const auto* p = static_cast<const uint8_t*>(buf);
    // Byte at a time up to an 8-byte boundary, so the block loads are aligned.
    while (len > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
        crc = CrcByte(crc, *p++);
        --len;
    }
    const size_t blocks = len / 16;
    crc = CrcBlocks(p, blocks, crc);
    p += blocks * 16;
    len -= blocks * 16;
    while (len > 0) {
        crc = CrcByte(crc, *p++);
        --len;
    }
    return crc;
}

int UPDATE_CrcPacket(int fd, uint32_t* crc) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[PACKAGE_CHUNK_SIZE]());
    if (!buffer) {
        UPDATE_LOG_CONSOLE("malloc head memery failed!\n");
        return -1;
    }
    if (::lseek(fd, static_cast<off_t>(PACKAGE_PAYLOAD_OFFSET), SEEK_SET) < 0) {
        UPDATE_LOG_CONSOLE("lseek packet file failed!\n");
        return -1;
    }
    uint32_t value = CRC_PACKET_INIT;
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), PACKAGE_CHUNK_SIZE);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            UPDATE_LOG_CONSOLE("read head file failed!\n");
            return -1;
        }
        if (n == 0) {
            break;
        }
        value = UPDATE_CrcUpdate(buffer.get(), static_cast<size_t>(n), value);
    }
    *crc = value;
    return 0;
}

int UPDATE_CheckCrc(uint32_t expected, const char* pszBinFile) {
    UniqueFd fd(::open(pszBinFile, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        UPDATE_LOG_FILE("open file %s failed!\n", pszBinFile);
        return -1;
    }
    uint32_t computed = 0;
    if (UPDATE_CrcPacket(fd.get(), &computed) != 0) {
        UPDATE_LOG_FILE("Count crc failed!\n");
        return -1;
    }
    fd.reset();
    UPDATE_LOG_FILE("Read head crc: %u, count file crc: %u.\n", expected, computed);
    return computed == expected ? 0 : -1;
}

uint32_t UPDATE_Crc32(uint32_t crc, const void* buf, size_t len) {
    // zlib answers 0 for a null buffer whatever the running value; nothing to add keeps it.
    if (len == 0) {
        return crc;
    }
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(buf), len));
}
