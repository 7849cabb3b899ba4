// The MTD applets against floors doing the same work through the simulator seam,
// measured in the same run: flashcp of a 64 MiB image onto a 128 MiB NOR device (erase
// block by block, write, read back and compare, with its progress lines) and
// flash_eraseall of a 128 MiB NAND device (a bad-block query, a progress line and an
// erase for every block).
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
#include "support/file_io.h"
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

// Seconds a program takes (`program` with `args`), or a negative value when it failed.
double Program(const std::string& program, const std::vector<std::string>& args) {
    Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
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

// Where the floors' progress lines go, as the applets' do in the runs measured.
std::FILE* Console() {
    static std::FILE* null = std::fopen("/dev/null", "w");
    return null;
}

void Progress(const char* label, unsigned long count, unsigned long total) {
    std::fprintf(Console(), "\r%s: %lu/%lu (%u%%) ", label, count, total,
                 static_cast<unsigned>(total ? count * 100 / total : count * 100));
    std::fflush(nullptr);
}

// What flashcp must do at the least: erase the blocks the image covers, one request and
// one progress line each; then write the file's bytes in 8 KiB chunks, and read the file
// again next to the device for the comparison, with a progress line for every chunk.
double PlainEraseWriteVerify(const std::string& path, const std::string& file, uint64_t length) {
    Clock::time_point start = Clock::now();
    UniqueFd in(::open(file.c_str(), O_RDONLY));
    UniqueMtdFd fd(platform::mtd_open(path.c_str(), O_RDWR | O_SYNC));
    if (!in.valid() || !fd.valid()) {
        return -1;
    }
    const uint32_t block = static_cast<uint32_t>(Geometry(flashmodel::FlashType::Nor).erasesize);
    const unsigned long blocks = (length + block - 1) / block;
    erase_info_user erase{0, block};
    for (unsigned long n = 1; n <= blocks; ++n, erase.start += block) {
        Progress("Erasing block", n, blocks);
        if (platform::mtd_erase(fd.get(), &erase) != 0) {
            return -1;
        }
    }
    std::fputc('\n', Console());
    std::vector<unsigned char> chunk(8192), back(8192);
    for (int pass = 0; pass < 2; ++pass) {
        if (::lseek(in.get(), 0, SEEK_SET) != 0 || platform::mtd_seek(fd.get(), 0, SEEK_SET) != 0) {
            return -1;
        }
        for (uint64_t at = 0; at < length; at += chunk.size()) {
            Progress(pass == 0 ? "Writing kb" : "Verifying kb", at / 1024, length / 1024);
            if (UPDATE_ReadFull(in.get(), chunk.data(), chunk.size()) !=
                static_cast<ssize_t>(chunk.size())) {
                return -1;
            }
            const bool ok = pass == 0 ? platform::mtd_write(fd.get(), chunk.data(), chunk.size()) ==
                                            static_cast<ssize_t>(chunk.size())
                                      : platform::mtd_read(fd.get(), back.data(), back.size()) ==
                                                static_cast<ssize_t>(back.size()) &&
                                            chunk == back;
            if (!ok) {
                return -1;
            }
        }
        std::fputc('\n', Console());
    }
    return Seconds(start);
}

// What flash_eraseall must do at the least: for every block, ask whether it is bad,
// show a progress line and erase it.
double PlainErase(const std::string& path) {
    Clock::time_point start = Clock::now();
    UniqueMtdFd fd(platform::mtd_open(path.c_str(), O_RDWR));
    erase_info_user erase{0, 128 * 1024};
    for (; fd.valid() && erase.start < kDevice; erase.start += erase.length) {
        const loff_t at = erase.start;
        if (platform::mtd_get_bad_block(fd.get(), &at) != 0) {
            return -1;
        }
        std::fprintf(Console(), "\rErasing %u Kibyte @ %x - %2u%% complete.", erase.length / 1024,
                     erase.start, static_cast<unsigned>(uint64_t{erase.start} * 100 / kDevice));
        std::fflush(nullptr);
        if (platform::mtd_erase(fd.get(), &erase) != 0) {
            return -1;
        }
    }
    return fd.valid() ? Seconds(start) : -1;
}

// Seconds the tool's applet takes, or a negative value when it failed.
double Applet(const std::vector<std::string>& args) {
    return Program(std::string(BUILD_DIR) + "/bin/update", args);
}

// The floors run as programs of their own, as the applets do: starting a program is
// part of the work.
double Floor(const std::vector<std::string>& args) {
    return Program("/proc/self/exe", args);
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

int main(int argc, char** argv) {
    if (::access("/.sim/build", F_OK) != 0) {
        std::fprintf(stderr, "flash_bench: runs only inside a simulated recorder\n");
        return 2;
    }
    // The floors, run by Floor().
    if (argc == 4 && std::string(argv[1]) == "floor-flashcp") {
        return PlainEraseWriteVerify(argv[3], argv[2], kImage) > 0 ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "floor-eraseall") {
        return PlainErase(argv[2]) > 0 ? 0 : 1;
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
        best(&floorWrite, Floor({"floor-flashcp", file, nor}));
        if (!Reset(nor, flashmodel::FlashType::Nor, false)) {
            return 1;
        }
        best(&flashcp, Applet({"flashcp", file, nor}));
        if (!Reset(nand, flashmodel::FlashType::Nand, true)) {
            return 1;
        }
        best(&floorErase, Floor({"floor-eraseall", nand}));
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
