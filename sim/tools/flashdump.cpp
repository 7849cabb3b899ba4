// Writes the true flash bytes of a simulated MTD device (or of a range of it) to
// standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "flash_device.h"
#include "sim_call.h"

// Copies a range of a simulated device to standard output in chunks of at most 1 MiB, so the
// buffer does not grow with the range. The device is opened before the range is checked, because
// its geometry supplies both the default length and the limit. Bad usage gives status 2 and later
// failures give 1, by which time part of the output may already be written.
int main(int argc, char** argv) {
    uint64_t offset = 0;
    uint64_t length = 0;
    if ((argc != 2 && argc != 4) || argv[1][0] == '-' ||
        (argc == 4 &&
         (!simtool::parse_number(argv[2], &offset) || !simtool::parse_number(argv[3], &length)))) {
        std::fputs("usage: flashdump PATH [OFFSET LENGTH]\n", stderr);
        return 2;
    }
    int err = 0;
    auto device = flashmodel::Device::open(argv[1], &err);
    if (device == nullptr) {
        std::fprintf(stderr, "flashdump: %s: %s\n", argv[1], std::strerror(-err));
        return 1;
    }
    uint64_t size = device->geometry().size;
    if (argc == 2) {
        length = size;
    }
    if (offset > size || length > size - offset) {
        std::fprintf(stderr, "flashdump: %s: range past the end of the device (%llu bytes)\n",
                     argv[1], static_cast<unsigned long long>(size));
        return 1;
    }
    std::vector<char> buf(1 << 20);
    for (uint64_t done = 0; done < length;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, buf.size()));
        ssize_t got = device->read(offset + done, buf.data(), n);
        // A read of zero bytes would never advance done and the loop would not end, so it is
        // reported as EIO.
        if (got <= 0) {
            std::fprintf(stderr, "flashdump: %s: %s\n", argv[1],
                         std::strerror(got < 0 ? static_cast<int>(-got) : EIO));
            return 1;
        }
        if (std::fwrite(buf.data(), 1, static_cast<size_t>(got), stdout) !=
            static_cast<size_t>(got)) {
            return 1;
        }
        done += static_cast<uint64_t>(got);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
