// Damaged packages, each run as an ordinary update from a local directory: every one
// fails with a clear message, the recorder reboots, no flash byte changes, and nothing
// of the package runs unless its checksum has passed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scenario/full_update_kit.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

uint32_t Field(const std::string& package, int position, size_t field) {
    uint32_t value = 0;
    std::memcpy(&value, package.data() + 2052 + position * 144 + field, sizeof value);
    return value;
}
void SetField(std::string& package, int position, size_t field, uint32_t value) {
    std::memcpy(package.data() + 2052 + position * 144 + field, &value, sizeof value);
}
uint32_t Offset(const std::string& p, int position) {
    return Field(p, position, 132);
}
uint32_t Length(const std::string& p, int position) {
    return Field(p, position, 128);
}
// The middle of image `position`.
size_t Inside(const std::string& p, int position) {
    return Offset(p, position) + Length(p, position) / 2;
}

struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    const char* message;  // in the console
    int error;            // the code the watch ends with
    bool checksumPassed;  // the package's tool may run
    std::vector<std::string> mkpackage = {};
    std::string tool = {};  // bytes packed as the update tool instead of this build's
};

std::function<void(std::string&)> CutAt(std::function<size_t(const std::string&)> at) {
    return [at](std::string& p) { p.resize(at(p)); };
}
std::function<void(std::string&)> FlipIn(int position) {
    return [position](std::string& p) { p[Inside(p, position)] ^= 0x20; };
}

const char* kCrc = "update check crc failed.\n";
const char* kNoTable = "update failed! please try again!\n";
const char* kRefused = "package refused before any write: sub-image ";

// Names the case in test listings instead of its bytes.
void PrintTo(const Damage& damage, std::ostream* os) {
    *os << damage.name;
}

class DamagedPackage : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedPackage, FailsClearlyAndLeavesTheFlashAlone) {
    const Damage& damage = GetParam();
    Recorder rec;
    mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
    FullPackage package;
    package.extra = damage.mkpackage;
    if (!damage.tool.empty()) {
        package.tool = rec.Dir() + "/../garbage-tool";
        rec.Write("/../garbage-tool", damage.tool);
    }
    package.Make(rec.Dir() + "/mnt/pkg/Program.bin");
    std::string bytes = rec.Read("/mnt/pkg/Program.bin");
    if (damage.apply) {
        damage.apply(bytes);
        rec.Write("/mnt/pkg/Program.bin", bytes);
    }
    const auto before = FlashDigests(rec);
    RunResult r = rec.Run({"update", "-local", "/mnt/pkg", "all"});

    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_TRUE(rec.Rebooted());
    EXPECT_TRUE(Contains(r.out, damage.message)) << r.out;
    EXPECT_TRUE(Contains(r.out, "err:" + std::to_string(damage.error) + "!\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Update failed. System reboot soon...")) << r.out;
    EXPECT_FALSE(Contains(r.out, "success")) << r.out;
    EXPECT_TRUE(Changed(before, FlashDigests(rec)).empty());
    EXPECT_FALSE(Contains(rec.Read("/.sim/calls.log"), "nandwrite")) << rec.Read("/.sim/calls.log");
    if (!damage.checksumPassed) {
        // Nothing of the package was unpacked, so nothing of it can have run.
        EXPECT_FALSE(rec.Exists("/tmp/busybox"));
        EXPECT_FALSE(Contains(r.out, "Launch update cmd")) << r.out;
    }
    EXPECT_EQ(rec.Read("/tmp/update_rate.log"), "101");
}

INSTANTIATE_TEST_SUITE_P(
    Packages, DamagedPackage,
    ::testing::Values(
        Damage{"CutInTheHead", CutAt([](const std::string&) { return 100; }), kNoTable, -1, false},
        Damage{"CutInTheCompatList", CutAt([](const std::string&) { return 1500; }), kNoTable, -1,
               false},
        Damage{"CutInTheTable", CutAt([](const std::string&) { return 2300; }), kCrc, -4, false},
        Damage{"CutAtThePayload", CutAt([](const std::string&) { return 4096; }), kCrc, -4, false},
        Damage{"CutInTheKernel", CutAt([](const std::string& p) { return Inside(p, POS_KERNEL); }),
               kCrc, -4, false},
        Damage{"CutInTheProgram",
               CutAt([](const std::string& p) { return Inside(p, POS_PROGRAM); }), kCrc, -4, false},
        Damage{"CutInTheWebClient",
               CutAt([](const std::string& p) { return Inside(p, POS_ACTIVEX); }), kCrc, -4, false},
        Damage{"CutInTheTool", CutAt([](const std::string& p) { return Inside(p, POS_TOOL); }),
               kCrc, -4, false},
        Damage{"CutInTheSlaveKernel",
               CutAt([](const std::string& p) { return Inside(p, POS_SLAVE_KERNEL); }), kCrc, -4,
               false},
        Damage{"CutInTheSlaveProgram",
               CutAt([](const std::string& p) { return Inside(p, POS_SLAVE_PROGRAM); }), kCrc, -4,
               false},
        Damage{"FlipInTheKernel", FlipIn(POS_KERNEL), kCrc, -4, false},
        Damage{"FlipInTheProgram", FlipIn(POS_PROGRAM), kCrc, -4, false},
        Damage{"FlipInTheWebClient", FlipIn(POS_ACTIVEX), kCrc, -4, false},
        Damage{"FlipInTheTool", FlipIn(POS_TOOL), kCrc, -4, false},
        Damage{"FlipInTheSlaveKernel", FlipIn(POS_SLAVE_KERNEL), kCrc, -4, false},
        Damage{"FlipInTheSlaveProgram", FlipIn(POS_SLAVE_PROGRAM), kCrc, -4, false},
        // The table lies outside the checksum: these pass it and are refused by the table.
        Damage{"EntryPastTheEnd",
               [](std::string& p) { SetField(p, POS_SLAVE_PROGRAM, 128, 1u << 30); }, kRefused, -1,
               false},
        Damage{"EntryOverTheTable", [](std::string& p) { SetField(p, POS_SLAVE_PROGRAM, 132, 16); },
               kRefused, -1, false},
        Damage{"OversizedCount", nullptr, kNoTable, -1, false, {"--count", "1000"}},
        Damage{"WrongChecksum", nullptr, kCrc, -4, false, {"--announce-crc", "12345"}},
        // A tool entry of garbage with a right checksum is the package's own tool: the
        // shell cannot run it as a program, takes it for a script and fails on its first
        // line (status 2); nothing is written.
        Damage{"GarbageTool",
               nullptr,
               "Launch update cmd (",
               2,
               true,
               {},
               "\x7f"
               "ELF" +
                   PositionBytes(200000, 9)}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
