// The MTD applets against the flash model's own speed, measured in the same run:
// flashcp of a 64 MiB image onto a 128 MiB NOR device (erase, write, verify) next to
// a plain erase, write and read-back of the same bytes through the simulator seam, and
// flash_eraseall of a 128 MiB NAND device next to a plain erase of every block through the seam.
//
// The applets erase and write flash: run this only inside a simulated recorder,
//   sim/recorder unit --build build/sim -- build/sim/bin/bench_flash_bench
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "flash_device.h"
#include "support/platform.h"
#include "support/platform_fd.h"

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t kImage = 64 * MiB;
constexpr uint64_t kDevice = 128 * MiB;
constexpr const char* kDir = "/tmp/flash-bench";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

flashmodel::Geometry Geometry(flashmodel::FlashType type) {
    flashmodel::Geometry g;
    g.type = type;
    g.size = kDevice;
    g.erasesize = type == flashmodel::FlashType::Nor ? 64 * 1024 : 128 * 1024;
    g.writesize = type == flashmodel::FlashType::Nor ? 1 : 2048;
    return g;
}

// A fresh device; `filled` loads data everywhere first, so that an erase has work.
bool Reset(const std::string& path, flashmodel::FlashType type, bool filled) {
    std::string why;
    if (flashmodel::Device::create(path, Geometry(type), &why) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    if (filled) {
        int err = 0;
        auto device = flashmodel::Device::open(path, &err);
        std::vector<unsigned char> block(MiB, 0x5a);
        for (uint64_t at = 0; device && at < kDevice; at += block.size()) {
            device->load(at, block.data(), block.size());
        }
    }
    return true;
}

// Seconds the tool's applet takes, or a negative value when it failed.
double Applet(const std::vector<std::string>& args) {
    Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv;
        std::string tool = std::string(BUILD_DIR) + "/bin/update";
        argv.push_back(tool.data());
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    double seconds = Seconds(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// What flashcp must do at the least: erase the blocks the image covers, write it and
// read it back for the comparison.
double PlainEraseWriteVerify(const std::string& path, const std::vector<unsigned char>& image) {
    Clock::time_point start = Clock::now();
    UniqueMtdFd fd(platform::mtd_open(path.c_str(), O_RDWR | O_SYNC));
    const uint32_t block = static_cast<uint32_t>(Geometry(flashmodel::FlashType::Nor).erasesize);
    erase_info_user erase{0, block};
    for (; fd.valid() && erase.start < image.size(); erase.start += block) {
        if (platform::mtd_erase(fd.get(), &erase) != 0) {
            return -1;
        }
    }
    for (uint64_t at = 0; fd.valid() && at < image.size(); at += 8192) {
        if (platform::mtd_write(fd.get(), image.data() + at, 8192) != 8192) {
            return -1;
        }
    }
    UniqueMtdFd back(platform::mtd_open(path.c_str(), O_RDONLY));
    std::vector<unsigned char> chunk(8192);
    for (uint64_t at = 0; back.valid() && at < image.size(); at += chunk.size()) {
        if (platform::mtd_read(back.get(), chunk.data(), chunk.size()) !=
                static_cast<ssize_t>(chunk.size()) ||
            !std::equal(chunk.begin(), chunk.end(), image.begin() + static_cast<long>(at))) {
            return -1;
        }
    }
    return fd.valid() && back.valid() ? Seconds(start) : -1;
}

double PlainErase(const std::string& path) {
    Clock::time_point start = Clock::now();
    UniqueMtdFd fd(platform::mtd_open(path.c_str(), O_RDWR));
    erase_info_user erase{0, 128 * 1024};
    for (; fd.valid() && erase.start < kDevice; erase.start += erase.length) {
        if (platform::mtd_erase(fd.get(), &erase) != 0) {
            return -1;
        }
    }
    return fd.valid() ? Seconds(start) : -1;
}

// One line of the benchmark table: the applet's and the floor's throughput, and the
// applet's share of the floor's speed.
void Report(const char* what, uint64_t bytes, double tool, double floor) {
    double mbTool = static_cast<double>(bytes) / MiB / tool;
    double mbFloor = static_cast<double>(bytes) / MiB / floor;
    std::printf("%s tool=%.1fMB/s reference=%.1fMB/s ratio=%.2f\n", what, mbTool, mbFloor,
                mbTool / mbFloor);
}

}  // namespace

int main() {
    if (::access("/.sim/build", F_OK) != 0) {
        std::fprintf(stderr, "flash_bench: runs only inside a simulated recorder\n");
        return 2;
    }
    ::mkdir(kDir, 0755);
    const std::string nor = std::string(kDir) + "/nor";
    const std::string nand = std::string(kDir) + "/nand";
    const std::string file = std::string(kDir) + "/image";
    std::vector<unsigned char> image(kImage);
    uint32_t x = 12345;
    for (unsigned char& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size()) {
        return 1;
    }
    std::fclose(out);

    // Best of three of each: the erase runs take well under a second, so one run is noisy.
    double floorWrite = 1e9, flashcp = 1e9, floorErase = 1e9, eraseall = 1e9;
    auto best = [](double* kept, double seconds) {
        *kept = seconds < 0 || *kept < 0 ? -1 : std::min(*kept, seconds);
    };
    for (int round = 0; round < 3; ++round) {
        if (!Reset(nor, flashmodel::FlashType::Nor, false)) {
            return 1;
        }
        best(&floorWrite, PlainEraseWriteVerify(nor, image));
        if (!Reset(nor, flashmodel::FlashType::Nor, false)) {
            return 1;
        }
        best(&flashcp, Applet({"flashcp", file, nor}));
        if (!Reset(nand, flashmodel::FlashType::Nand, true)) {
            return 1;
        }
        best(&floorErase, PlainErase(nand));
        if (!Reset(nand, flashmodel::FlashType::Nand, true)) {
            return 1;
        }
        best(&eraseall, Applet({"flash_eraseall", nand}));
    }
    if (floorWrite <= 0 || flashcp <= 0 || floorErase <= 0 || eraseall <= 0) {
        std::fprintf(stderr, "flash_bench: a run failed\n");
        return 1;
    }
    Report("flashcp", kImage, flashcp, floorWrite);
    Report("flash_eraseall", kDevice, eraseall, floorErase);
    ::unlink(file.c_str());
    return 0;
}
