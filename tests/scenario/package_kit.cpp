#include "scenario/package_kit.h"

#include <fstream>
#include <stdexcept>

#include "scenario/recorder_fixture.h"

std::string PositionBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + (i >> 8) * 7 + (i >> 16) + seed) & 0xff);
    }
    return bytes;
}

void MakePackage(const std::string& path, const PackageSpec& spec) {
    const std::string kernel = path + ".kernel";
    const std::string program = path + ".program";
    std::ofstream(kernel, std::ios::binary) << PositionBytes(spec.kernelSize, 3);
    std::ofstream(program, std::ios::binary) << PositionBytes(spec.programSize, 4);
    std::vector<std::string> argv = {std::string(BUILD_DIR) + "/bin/mkpackage",
                                     "-o",
                                     path,
                                     "--inner",
                                     spec.inner,
                                     "--pub",
                                     spec.pub,
                                     "--image",
                                     "3=" + kernel,
                                     "--image",
                                     "4=" + program};
    for (const std::string& board : spec.boards) {
        argv.insert(argv.end(), {"--board", board});
    }
    argv.insert(argv.end(), spec.extra.begin(), spec.extra.end());
    RunResult made = RunHost(argv);
    std::remove(kernel.c_str());
    std::remove(program.c_str());
    if (made.status != 0) {
        throw std::runtime_error("mkpackage failed: " + made.err);
    }
}
