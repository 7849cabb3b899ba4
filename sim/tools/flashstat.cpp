// Prints the geometry and counters of a simulated MTD device as key=value lines; the
// per-block erase counts appear for the blocks erased at least once ("erases.BLOCK=N").
// With --refused, checks many devices at once for writes of unerased flash.
#include <cstdio>
#include <cstring>

#include "flash_device.h"

namespace {

// "PATH refused_writes=N" for each device that refused a write; 1 when one did.
// A path that is not a readable device is passed over.
int ListRefused(int count, char** paths) {
    int found = 0;
    for (int i = 0; i < count; ++i) {
        int err = 0;
        auto device = flashmodel::Device::open(paths[i], &err);
        flashmodel::Counters c;
        if (device != nullptr && device->counters(&c) == 0 && c.refused_writes != 0) {
            std::printf("%s refused_writes=%llu\n", paths[i],
                        static_cast<unsigned long long>(c.refused_writes));
            found = 1;
        }
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--refused") == 0) {
        return ListRefused(argc - 2, argv + 2);
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs("usage: flashstat PATH\n       flashstat --refused PATH...\n", stderr);
        return 2;
    }
    int err = 0;
    auto device = flashmodel::Device::open(argv[1], &err);
    flashmodel::Counters c;
    if (device == nullptr || (err = device->counters(&c)) != 0) {
        std::fprintf(stderr, "flashstat: %s: %s\n", argv[1], std::strerror(-err));
        return 1;
    }
    const flashmodel::Geometry& g = device->geometry();
    std::fputs(flashmodel::format_geometry(g).c_str(), stdout);
    std::printf("erase_calls=%llu\nerase_errors=%llu\nblocks_erased=%llu\n",
                static_cast<unsigned long long>(c.erase_calls),
                static_cast<unsigned long long>(c.erase_errors),
                static_cast<unsigned long long>(c.blocks_erased));
    std::printf("write_calls=%llu\nwrite_errors=%llu\nbytes_written=%llu\nrefused_writes=%llu\n",
                static_cast<unsigned long long>(c.write_calls),
                static_cast<unsigned long long>(c.write_errors),
                static_cast<unsigned long long>(c.bytes_written),
                static_cast<unsigned long long>(c.refused_writes));
    for (size_t b = 0; b < c.block_erases.size(); ++b) {
        if (c.block_erases[b] != 0) {
            std::printf("erases.%zu=%u\n", b, c.block_erases[b]);
        }
    }
    return 0;
}
