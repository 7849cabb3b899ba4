// The boot environment steps of a run, seen from the host: the two environment copies
// on /dev/mtd2 and /dev/mtd7 and the slave boot command in NVRAM. An ordinary run takes
// those steps before any image is written; a check run and a damaged package leave them
// alone. What the run does afterwards is not the point here, so its status is not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/signed_packages.h"
#include "common/test_files.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"
#include "support/crc.h"

namespace {

const std::string kTools = std::string(BUILD_DIR) + "/sim-tools/";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An environment block of 512 KiB whose CRC is right for `size` bytes.
std::string Environment(const std::string& vars, uint32_t size) {
    std::string block(0x80000, '\0');
    block.replace(4, vars.size(), vars);
    const uint32_t crc = UPDATE_Crc32(0, block.data() + 4, size - 4);
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<char>(crc >> (8 * i));
    }
    return block;
}

bool CrcRight(const std::string& block, uint32_t size) {
    uint32_t stored = 0;
    std::memcpy(&stored, block.data(), 4);  // little-endian host
    return block.size() >= size && stored == UPDATE_Crc32(0, block.data() + 4, size - 4);
}

// Puts `bytes` on a device of the recorder as the factory would.
void Factory(const Recorder& rec, const std::string& device, const std::string& bytes) {
    const std::string file = rec.Dir() + "/mnt/factory.img";
    testcommon::WriteFile(file, bytes);
    RunResult r = testcommon::RunProgram({kTools + "flashload", rec.Dir() + device, "0", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::remove(file.c_str());
}

std::string Flash(const Recorder& rec, const std::string& device) {
    return testcommon::RunProgram({kTools + "flashdump", rec.Dir() + device, "0", "0x80000"}).out;
}

// What libubootenv's fw_printenv (a reader of the boot loader's format that is not
// ours) makes of one copy, read as an environment of `size` bytes at offset 0.
RunResult PrintEnv(const std::string& copy, uint32_t size, const std::string& var = "") {
    const std::string config = copy + ".config";
    char line[64];
    std::snprintf(line, sizeof line, " 0x0 0x%x\n", size);
    testcommon::WriteFile(config, copy + line);
    std::vector<std::string> argv = {"/usr/bin/fw_printenv", "-c", config};
    if (!var.empty()) {
        argv.push_back(var);
    }
    return testcommon::RunProgram(argv);
}

struct PackageRecorder {
    explicit PackageRecorder(const std::vector<std::string>& options, const PackageSpec& spec = {})
        : rec(options) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        MakePackage(rec.Dir() + "/mnt/pkg/Program.bin", spec);
    }
    Recorder rec;
};

// A boot loader that still reads 512 KiB blocks and a package whose boot loader reads
// 128 KiB: both copies get CRCs over 128 KiB, each over its own data.
TEST(BootEnv, BootLoaderUpdateRewritesBothCopies) {
    PackageRecorder run({"--uboot-rev", "V157_20170101"});
    const std::string main = Environment(std::string("bootcmd=run main\0", 17), 0x80000);
    const std::string backup = Environment(std::string("bootcmd=run backup\0", 19), 0x80000);
    Factory(run.rec, "/dev/mtd2", main);
    Factory(run.rec, "/dev/mtd7", backup);

    RunResult r = run.rec.Run({"update", "-wait", "-local", "/mnt/pkg", "u-boot", "-loop"}, "y\r");
    EXPECT_TRUE(Contains(r.out, "Local need to update env\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\nsuccess to update envcrc bakenvcrc. \n")) << r.out;
    const struct {
        const char* device;
        const std::string& before;
    } copies[] = {{"/dev/mtd2", main}, {"/dev/mtd7", backup}};
    for (const auto& c : copies) {
        SCOPED_TRACE(c.device);
        const std::string after = Flash(run.rec, c.device);
        EXPECT_TRUE(CrcRight(after, 0x20000));
        EXPECT_TRUE(after.substr(4) == c.before.substr(4)) << "the data changed";

        // The boot loader's own format, as another reader sees it: whole at the new
        // block size, refused at the old one. A field engineer's fw_setenv keeps it so.
        const std::string copy = run.rec.Dir() + "/mnt/env-copy.img";
        testcommon::WriteFile(copy, after);
        const std::string var =
            c.device == std::string("/dev/mtd2") ? "bootcmd=run main\n" : "bootcmd=run backup\n";
        RunResult printed = PrintEnv(copy, 0x20000);
        ASSERT_NE(printed.status, -1) << "fw_printenv is missing: scripts/install-deps.sh";
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(printed.out, var);
        printed = PrintEnv(copy, 0x80000);
        EXPECT_NE(printed.status, 0) << printed.out;
        EXPECT_TRUE(Contains(printed.err, "Cannot read environment")) << printed.err;
        PrintEnv(copy, 0x20000);  // leaves the new generation's configuration
        RunResult set = testcommon::RunProgram(
            {"/usr/bin/fw_setenv", "-c", copy + ".config", "serverip", "192.168.1.2"});
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_TRUE(CrcRight(testcommon::ReadFile(copy), 0x20000));
        EXPECT_EQ(PrintEnv(copy, 0x20000, "serverip").out, "serverip=192.168.1.2\n");
    }
}

// A check run changes nothing, and a package whose checksum or signature fails never
// gets as far as the environment: either would leave the running boot loader with CRCs it cannot
// read.
TEST(BootEnv, CheckRunAndDamagedPackageLeaveBothCopiesAlone) {
    const std::string main = Environment(std::string("bootcmd=run main\0", 17), 0x80000);
    const std::string backup = Environment(std::string("bootcmd=run backup\0", 19), 0x80000);
    PackageSpec damaged;
    damaged.extra = {"--announce-crc", "12345"};
    PackageSpec untrusted;
    untrusted.extra = {"--sign-key", testcommon::kUntrustedSigningKey};
    const struct {
        const char* name;
        PackageSpec spec;
        const char* mode;
        const char* message;
    } kCases[] = {
        {"check run", PackageSpec{}, "-check", "check only: the boot environment is left"},
        {"wrong checksum", damaged, "-wait", "update check crc failed.\n"},
        {"untrusted signer", untrusted, "-wait", "which is not among the 1 trusted keys"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PackageRecorder run({"--uboot-rev", "V157_20170101"}, c.spec);
        Factory(run.rec, "/dev/mtd2", main);
        Factory(run.rec, "/dev/mtd7", backup);
        RunResult r =
            run.rec.Run({"update", c.mode, "-local", "/mnt/pkg", "u-boot", "-loop"}, "y\r");
        EXPECT_FALSE(Contains(r.out, "success to update envcrc")) << r.out;
        EXPECT_TRUE(Contains(r.out + run.rec.Read("/var/log/update.log"), c.message)) << r.out;
        EXPECT_TRUE(Flash(run.rec, "/dev/mtd2") == main) << "the main copy changed";
        EXPECT_TRUE(Flash(run.rec, "/dev/mtd7") == backup) << "the backup copy changed";
    }
}

TEST(BootEnv, MissingBackupCopyEndsTheRunBeforeTheMainCopyIsTouched) {
    PackageRecorder run({"--uboot-rev", "V157_20170101"});
    const std::string main = Environment(std::string("bootcmd=run main\0", 17), 0x80000);
    Factory(run.rec, "/dev/mtd2", main);
    std::remove((run.rec.Dir() + "/dev/mtd7").c_str());
    std::remove((run.rec.Dir() + "/dev/mtd7.geom").c_str());

    RunResult r = run.rec.Run({"update", "-wait", "-local", "/mnt/pkg", "u-boot", "-loop"}, "y\r");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "Failed to open /dev/mtd7\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\nfailed to update back env iRet -1.\n")) << r.out;
    EXPECT_TRUE(Contains(r.out,
                         "update: the boot environment copy /dev/mtd7 cannot be opened: No such "
                         "file or directory\nupdate: details in /var/log/update.log\n"))
        << r.out;
    EXPECT_TRUE(Flash(run.rec, "/dev/mtd2") == main) << "the main copy changed";
}

// Going down across release 19 on product line 31 moves the slave to layout 0.
TEST(BootEnv, ReleaseBoundaryDownwardFixesTheSlaveBootCommand) {
    PackageSpec spec;
    spec.pub = "B3118P00L03C00107";
    PackageRecorder run({"--pub", "B3119P00L03C00107", "--nvram",
                         "slave_bootcmd=sf probe 0;sf read 0x91000000 0x100000 0x300000;"
                         "sf read 0x92000000 0x400000 0x200000;bootm 0x91000000 0x92000000"},
                        spec);
    RunResult r = run.rec.Run({"update", "-wait", "-force", "-local", "/mnt/pkg", "all", "-loop"});
    EXPECT_TRUE(Contains(r.out, "\nsuccess to update env\n")) << r.out;
    RunResult value = testcommon::RunProgram(
        {kTools + "nvramstore", run.rec.Dir() + "/dev/hal_nvram", "get", "slave_bootcmd"});
    EXPECT_EQ(value.out,
              "sf probe 0;sf read 0x61000000  0x100000 0x300000;"
              "sf read 0x62000000  0x400000 0x200000;bootm 0x61000000 0x62000000");
}

}  // namespace
