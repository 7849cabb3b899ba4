// The I/O floor of a package update, for the full-update benchmark: one copy of the
// package, one checksum pass over it, and for each image an erase of its whole
// partition, block by block after asking whether the block is bad (what the NAND writes
// must do), then one raw write of the image, all through the platform seam. Runs inside
// a simulated recorder; prints the seconds it took.
//
// usage: bench_io_floor PACKAGE COPY POSITION=DEVICE...
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "package/subimage_table.h"
#include "support/crc.h"
#include "support/file_io.h"
#include "support/platform.h"
#include "support/platform_fd.h"

namespace {

// Must stay a multiple of the device's writesize: WriteImage pads inside a buffer of this size,
// and a full chunk then needs no padding in mid-image.
constexpr size_t kChunk = 256 * 1024;

bool Copy(const char* from, const char* to) {
    UniqueFd in(::open(from, O_RDONLY));
    UniqueFd out(::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    std::vector<char> buf(kChunk);
    ssize_t n = 0;
    while (in.valid() && out.valid() && (n = UPDATE_ReadFull(in.get(), buf.data(), kChunk)) > 0) {
        if (UPDATE_WriteFull(out.get(), buf.data(), static_cast<size_t>(n)) != 0) {
            return false;
        }
    }
    // The loop also stops on a negative read, so only n == 0, the end of the input, counts as a
    // complete copy.
    return in.valid() && out.valid() && n == 0;
}

bool WriteImage(const char* package, const SUB_IMAGE_S& entry, const char* device) {
    UniqueFd in(::open(package, O_RDONLY));
    UniqueMtdFd mtd(platform::mtd_open(device, O_RDWR));
    mtd_info_user info = {};
    if (!in.valid() || !mtd.valid() || platform::mtd_get_info(mtd.get(), &info) != 0) {
        return false;
    }
    for (erase_info_user erase = {0, info.erasesize}; erase.start < info.size;
         erase.start += info.erasesize) {
        const loff_t at = erase.start;
        if (platform::mtd_get_bad_block(mtd.get(), &at) != 0 ||
            platform::mtd_erase(mtd.get(), &erase) != 0) {
            return false;
        }
    }
    if (::lseek(in.get(), entry.FileOffset, SEEK_SET) < 0) {
        return false;
    }
    std::vector<char> buf(kChunk);
    uint32_t left = entry.FileLength;
    while (left > 0) {
        size_t want = left < kChunk ? left : kChunk;
        if (UPDATE_ReadFull(in.get(), buf.data(), want) != static_cast<ssize_t>(want)) {
            return false;
        }
        // Whole pages only: the last one padded as erased flash.
        size_t padded = (want + info.writesize - 1) / info.writesize * info.writesize;
        std::fill(buf.begin() + static_cast<ptrdiff_t>(want),
                  buf.begin() + static_cast<ptrdiff_t>(padded), '\xff');
        if (platform::mtd_write(mtd.get(), buf.data(), padded) != static_cast<ssize_t>(padded)) {
            return false;
        }
        left -= static_cast<uint32_t>(want);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: bench_io_floor PACKAGE COPY POSITION=DEVICE...\n", stderr);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!Copy(argv[1], argv[2])) {
        std::perror("copy");
        return 1;
    }
    uint32_t crc = 0;
    UniqueFd package(::open(argv[1], O_RDONLY));
    if (!package.valid() || UPDATE_CrcPacket(package.get(), &crc) != 0) {
        std::perror("checksum");
        return 1;
    }
    SubImageTablePtr table = UPDATE_ReadSubImageTable(argv[1]);
    for (int i = 3; i < argc && table; ++i) {
        std::string spec = argv[i];
        size_t eq = spec.find('=');
        const SUB_IMAGE_S& entry = table->Entry(static_cast<uint32_t>(std::atoi(spec.c_str())));
        if (eq == std::string::npos || !WriteImage(argv[1], entry, spec.c_str() + eq + 1)) {
            std::fprintf(stderr, "write %s failed\n", argv[i]);
            return 1;
        }
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return table ? 0 : 1;
}
