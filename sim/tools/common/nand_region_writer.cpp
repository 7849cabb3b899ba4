/*
 * Copies a byte range of an ordinary file onto a simulated NAND device, page by page from the
 * device's start. The checks on the device type, the source range and the total size come first,
 * so a request that fails them writes nothing. The loop then keeps two counters, done for source
 * bytes and position for the device, which drift apart when a bad block is skipped or the last
 * page is padded. A failure inside the loop leaves the pages already written in place.
 */
#include "nand_region_writer.h"

#include "positional_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "flash_device.h"
#include "sim_call.h"

namespace simtool {

namespace {

__attribute__((format(printf, 2, 3))) int Complain(const char* name, const char* format, ...) {
    std::fprintf(stderr, "%s: ", name);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

bool ReadExact(int fd, char* buf, size_t len, uint64_t offset) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, buf + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file counts as failure here, unlike in pread_zero_fill: a source that shrank
        // after the size check must not be padded silently.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int write_nand_region(const char* name, const std::string& device, const std::string& source,
                      uint64_t offset, uint64_t length) {
    int err = 0;
    std::unique_ptr<flashmodel::Device> flash = flashmodel::Device::open(device, &err);
    if (!flash) {
        return Complain(name, "%s: %s", device.c_str(), std::strerror(-err));
    }
    const flashmodel::Geometry geometry = flash->geometry();
    if (geometry.type != flashmodel::FlashType::Nand) {
        return Complain(name, "%s: not a NAND flash device", device.c_str());
    }
    uint64_t size = 0;
    if (!file_size(source, &size)) {
        return Complain(name, "%s: %s", source.c_str(), std::strerror(errno));
    }
    // Subtracting after the first test avoids the overflow that offset + length could have.
    if (offset > size || length > size - offset) {
        return Complain(name, "%s: region lies past the end of the file", source.c_str());
    }
    // Only an early refusal: bad blocks can still use up the room, which the loop finds when
    // position reaches the device size.
    if (length > geometry.size) {
        return Complain(name, "input does not fit into device %s", device.c_str());
    }
    flashmodel::ScopedFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return Complain(name, "%s: %s", source.c_str(), std::strerror(errno));
    }
    std::vector<char> page(geometry.writesize);
    uint64_t position = 0;
    int result = 0;
    for (uint64_t done = 0; done < length && result == 0;) {
        if (position >= geometry.size) {
            result = Complain(name, "input does not fit into device %s", device.c_str());
            break;
        }
        // Asked once per block, at its first page. Only the answer 1 skips the block.
        if (position % geometry.erasesize == 0 &&
            flash->block_is_bad(static_cast<int64_t>(position)) == 1) {
            std::printf("Bad block at %llx, skipping\n", static_cast<unsigned long long>(position));
            // done stays as it is, so the data meant for this block goes to the next one.
            position += geometry.erasesize;
            continue;
        }
        // With 2048-byte pages and a length of 5000 the chunks are 2048, 2048 and 904; the third
        // page keeps 0xFF in its last 1144 bytes.
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - done, page.size()));
        std::memset(page.data(), 0xff, page.size());
        if (!ReadExact(in.get(), page.data(), chunk, offset + done)) {
            result = Complain(name, "%s: read error", source.c_str());
            break;
        }
        ssize_t n = flash->write(position, page.data(), page.size());
        if (n < 0) {
            result = Complain(name, "write error at 0x%llx on %s (error %s)",
                              static_cast<unsigned long long>(position), device.c_str(),
                              std::strerror(static_cast<int>(-n)));
            break;
        }
        done += chunk;
        position += geometry.writesize;
    }
    return result;
}

}  // namespace simtool
