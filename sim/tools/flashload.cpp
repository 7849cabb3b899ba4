// Puts a file's bytes into a simulated MTD device at an offset, as a factory would:
// no erase needed, nothing counted. For laying out a recorder's existing contents.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "flash_device.h"
#include "sim_call.h"

int main(int argc, char** argv) {
    uint64_t offset = 0;
    if (argc != 4 || argv[1][0] == '-' || !simtool::parse_number(argv[2], &offset)) {
        std::fputs("usage: flashload PATH OFFSET FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "flashload: %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int err = 0;
    auto device = flashmodel::Device::open(argv[1], &err);
    if (device == nullptr || (err = device->load(offset, data.data(), data.size())) != 0) {
        std::fprintf(stderr, "flashload: %s: %s\n", argv[1], std::strerror(-err));
        return 1;
    }
    return 0;
}
