/*
 * Computes the package checksum in chunks, so memory use does not grow with the package, and wraps
 * zlib for the environment checksum. UPDATE_CheckCrc opens the file, has UPDATE_CrcPacket read it
 * and compares the result.
 */
#include "support/crc.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <new>

#include "shared/package_format.h"
#include "support/file_io.h"
#include "support/log.h"

int UPDATE_CrcPacket(int fd, uint32_t* crc) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[PACKAGE_CHUNK_SIZE]());
    if (!buffer) {
        UPDATE_LOG_CONSOLE("malloc head memery failed!\n");
        return -1;
    }
    // Seeking first makes the result independent of where the caller left the file position.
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
        // A file that ends at or before the payload offset gets here on the first read, giving
        // CRC_PACKET_INIT and success.
        if (n == 0) {
            break;
        }
        // A short read is harmless: just the n bytes received are added, and the running value
        // carries on.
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
    // crc32_z takes a size_t length, where crc32 would cut it to 32 bits.
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(buf), len));
}
