// The NAND writers' work on a real MTD character device: a region of a file written from
// the partition's start, one page per write (the last padded with 0xFF), bad blocks
// skipped as the kernel reports them.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "nand_region_writer.h"
#include "positional_io.h"
#include "sim_call.h"
#include "support/platform.h"

namespace simtool {

namespace {

// Programs a byte range of a source file into a NAND device from its start, page by page.
// write_nand_region checks the device, the source and the range before the first write, then moves
// two counters: done through the source range and position through the device, which runs ahead of
// done wherever a bad block is skipped. Nothing here erases, so the blocks must be erased
// beforehand. A normal return closes the device through Mtd, while a failure ends the process in
// die.
struct Mtd {
    int fd = -1;
    ~Mtd() {
        if (fd >= 0) {
            platform::mtd_close(fd);
        }
    }
};

// Writes one page at `position`; the descriptor's file position is the write position.
bool WritePage(int fd, uint64_t position, const std::vector<char>& page) {
    if (platform::mtd_seek(fd, static_cast<off_t>(position), SEEK_SET) < 0) {
        return false;
    }
    return platform::mtd_write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
}

}  // namespace

int write_nand_region(const char* name, const std::string& device, const std::string& source,
                      uint64_t offset, uint64_t length) {
    Mtd mtd;
    mtd.fd = platform::mtd_open(device.c_str(), O_RDWR);
    mtd_info_user info{};
    if (mtd.fd < 0 || platform::mtd_get_info(mtd.fd, &info) != 0) {
        die(name, "%s: %s", device.c_str(), std::strerror(errno));
    }
    if (info.type != MTD_NANDFLASH && info.type != MTD_MLCNANDFLASH) {
        die(name, "%s: not a NAND flash device", device.c_str());
    }
    uint64_t size = 0;
    if (!file_size(source, &size)) {
        die(name, "%s: %s", source.c_str(), std::strerror(errno));
    }
    // Subtracting after the first test cannot wrap, while offset + length could overflow. With
    // size 100, offset 40 and length 70, 70 > 60 is refused.
    if (offset > size || length > size - offset) {
        die(name, "%s: region lies past the end of the file", source.c_str());
    }
    flashmodel::ScopedFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        die(name, "%s: %s", source.c_str(), std::strerror(errno));
    }
    std::vector<char> page(info.writesize);
    uint64_t position = 0;
    for (uint64_t done = 0; done < length;) {
        // Tested again after each skip, so bad blocks use up capacity and input may run out of
        // room after pages were already written.
        if (position >= info.size) {
            die(name, "input does not fit into device %s", device.c_str());
        }
        const loff_t block = static_cast<loff_t>(position);
        // Asked once per erase block, at its first page. With 0x20000-byte blocks and block 1 bad,
        // position jumps from 0x20000 to 0x40000 while done stays, so the same data goes to block
        // 2.
        if (position % info.erasesize == 0 && platform::mtd_get_bad_block(mtd.fd, &block) == 1) {
            std::printf("Bad block at %llx, skipping\n", static_cast<unsigned long long>(position));
            position += info.erasesize;
            continue;
        }
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - done, page.size()));
        // Refilled on each pass because the buffer still holds the previous page. With 2048-byte
        // pages and length 5000, the last chunk is 904 bytes and 1144 bytes stay 0xFF.
        std::memset(page.data(), 0xff, page.size());
        const int read = flashmodel::pread_zero_fill(in.get(), page.data(), chunk, offset + done);
        if (read != 0) {
            die(name, "%s: %s", source.c_str(), std::strerror(-read));
        }
        if (!WritePage(mtd.fd, position, page)) {
            die(name, "write error at 0x%llx on %s (%s)", static_cast<unsigned long long>(position),
                device.c_str(), std::strerror(errno));
        }
        done += chunk;
        position += info.writesize;
    }
    return 0;
}

}  // namespace simtool
