// Signature check of a signed 64 MiB package against its checksum check, same file, same
// run: the signature adds one more pass over the package to every pass of an update, so
// its cost is best read in units of the checksum's. Reads the recorder's trusted keys,
// so it runs inside one:
//   sim/recorder unit --build build/sim -- build/sim/bin/bench_signature_bench
// Last line: verify-64MiB tool=SECONDS reference=SECONDS ratio=TOOL/REFERENCE (best of 5).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "package/package_signature.h"
#include "support/crc.h"
#include "support/file_io.h"

namespace {

constexpr size_t kImageBytes = 64u << 20;
constexpr int kRounds = 5;

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

double BestSeconds(const std::function<int()>& check) {
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (check() != 0) {
            std::fprintf(stderr, "signature_bench: the check failed\n");
            std::exit(1);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = took.count() < best ? took.count() : best;
    }
    return best;
}

}  // namespace

int main() {
    const std::string dir = "/tmp/signature-bench";
    const std::string image = dir + "/program.img";
    const std::string package = dir + "/Program.bin";
    if (!Run("rm -rf " + dir + " && mkdir -p " + dir) ||
        !Run("head -c " + std::to_string(kImageBytes) + " /dev/urandom > " + image) ||
        !Run(std::string(BUILD_DIR) + "/bin/mkpackage -o " + package +
             " --inner BENCH --pub B1 --board HI3536_NVR --image 4=" + image + " --sign-key " +
             SOURCE_DIR + "/sim/keys/sim-test.pem")) {
        std::fprintf(stderr, "signature_bench: cannot make the package in %s\n", dir.c_str());
        return 1;
    }
    ::unlink(image.c_str());
    uint32_t announced = 0;
    {
        UniqueFd fd(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid() || UPDATE_CrcPacket(fd.get(), &announced) != 0) {
            return 1;
        }
    }
    // The check's console line would repeat every round.
    const int console = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    const double crc = BestSeconds([&] { return UPDATE_CheckCrc(announced, package.c_str()); });
    const double verify = BestSeconds([&] { return UPDATE_CheckSignature(package.c_str()); });
    std::fflush(stdout);
    ::dup2(console, STDOUT_FILENO);
    ::close(null);
    ::close(console);
    Run("rm -rf " + dir);
    std::printf("verify-64MiB tool=%.4f reference=%.4f ratio=%.2f\n", verify, crc, verify / crc);
    return 0;
}
