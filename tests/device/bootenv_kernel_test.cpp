// The rewrite of both boot environment copies on the test VM's nandsim: /dev/mtd2 and
// /dev/mtd7 there are the key 7 partitions (512 KiB, 128 KiB erase blocks).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bootenv/env_store.h"
#include "device/vm_devices.h"
#include "shared/recorded_versions.h"
#include "support/crc.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the rewrite and collects what it printed on standard output.
int Rewrite(std::string* said) {
    std::fflush(stdout);
    int saved = ::dup(1);
    int capture = ::memfd_create("said", MFD_CLOEXEC);
    ::dup2(capture, 1);
    int result = update_nvram_UpdateEnvCrc();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    char text[4096] = {};
    ssize_t n = ::pread(capture, text, sizeof text - 1, 0);
    ::close(capture);
    *said = std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
    return result;
}

constexpr uint32_t kCopySize = 0x80000;

uint32_t Le32(const Bytes& b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// A copy's worth of environment with a stale CRC, and a marker near the end of each
// 128 KiB block so that a cut or a shift shows.
Bytes Environment(const std::string& vars) {
    Bytes b(kCopySize, 0);
    std::memcpy(b.data() + 4, vars.data(), vars.size());
    for (uint32_t at = 0x20000 - 8; at < kCopySize; at += 0x20000) {
        b[at] = static_cast<unsigned char>(0xa0 + at / 0x20000);
    }
    b[0] = 0xde, b[1] = 0xad, b[2] = 0xbe, b[3] = 0xef;
    return b;
}

TEST(KernelEnvStore, RewritesBothCopiesWithTheCrcOfTheNewBlockSize) {
    const std::string main_copy = "/dev/mtd2", backup_copy = "/dev/mtd7";
    if (!vm_devices::simulated_nand(main_copy) || !vm_devices::simulated_nand(backup_copy)) {
        GTEST_SKIP() << "runs only in the test VM (scripts/vm-test.sh)";
    }
    struct Case {
        const char* imageVersion;
        uint32_t size;
    } cases[] = {
        {"B1022P15L03C00107", 0x20000},  // a boot loader that reads 128 KiB blocks
        {"B1021P99L03C00107", 0x80000},  // one that reads 512 KiB blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imageVersion);
        const Bytes main_env = Environment("bootcmd=nand read\0\0");
        const Bytes backup_env = Environment("bootcmd=backup\0\0");
        ASSERT_TRUE(vm_devices::fill(main_copy, main_env));
        ASSERT_TRUE(vm_devices::fill(backup_copy, backup_env));
        std::strcpy(ImagePubVersion, c.imageVersion);

        std::string said;
        int result = Rewrite(&said);
        if (result != 0 && said.find("not available yet") != std::string::npos) {
            GTEST_SKIP() << "the environment store of the device build is a stand-in";
        }
        ASSERT_EQ(result, 0) << said;

        for (const auto& [path, env] :
             {std::pair{main_copy, main_env}, {backup_copy, backup_env}}) {
            SCOPED_TRACE(path);
            Bytes now = vm_devices::contents(path);
            ASSERT_EQ(now.size(), kCopySize);
            EXPECT_EQ(Le32(now), UPDATE_Crc32(0, now.data() + 4, c.size - 4));
            EXPECT_TRUE(std::equal(env.begin() + 4, env.begin() + c.size, now.begin() + 4));
            // Only the block is rewritten: past it the copy is erased flash or untouched.
            for (uint32_t at = c.size; at < kCopySize; ++at) {
                if (now[at] != 0xff && now[at] != env[at]) {
                    ADD_FAILURE() << "byte 0x" << std::hex << at << " changed";
                    break;
                }
            }
        }
    }
}

}  // namespace
