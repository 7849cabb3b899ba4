// Replaces the faults armed on a simulated MTD device without touching its contents;
// with no SPEC, clears them. The fault counts start again.
#include <cstdio>
#include <cstring>
#include <string>

#include "flash_device.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || argv[1][0] == '-') {
        std::fputs(
            "usage: flashfault PATH [SPEC]...\n"
            "Arms the faults SPEC (as flashinit --fault takes them) on the device PATH,\n"
            "replacing the armed ones; without SPEC, clears them.\n",
            argc < 2 || argv[1][0] == '-' ? stderr : stdout);
        return argc >= 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    flashmodel::Faults faults;
    std::string why;
    for (int i = 2; i < argc; ++i) {
        if (!flashmodel::parse_fault(argv[i], &faults, &why)) {
            std::fprintf(stderr, "flashfault: %s\n", why.c_str());
            return 2;
        }
    }
    int err = 0;
    auto device = flashmodel::Device::open(argv[1], &err);
    if (device == nullptr || (err = device->set_faults(faults)) != 0) {
        std::fprintf(stderr, "flashfault: %s: %s\n", argv[1], std::strerror(-err));
        return 1;
    }
    return 0;
}
