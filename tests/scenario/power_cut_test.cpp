// Power cuts during whole updates. The flash model stops the whole recorder right after
// a chosen erase or page write; the reboot empties /tmp, the same update runs again and
// must end in success with every partition byte for byte as an update without a cut
// leaves it. At every cut at least one environment copy must still be valid.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "scenario/full_update_kit.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"
#include "support/crc.h"

namespace {

const std::string kTools = std::string(BUILD_DIR) + "/sim-tools/";
constexpr uint32_t kOldEnvSize = 0x80000;  // the board's boot loader generation
constexpr uint32_t kNewEnvSize = 0x20000;  // the package's
constexpr int kEnvCopies[] = {2, 7};

struct Update {
    const char* name;
    std::vector<std::string> words;
    std::string input;  // the operator's answers
};

// On a board whose boot loader still reads 512 KiB environment blocks: the boot loader
// update also rewrites both environment copies.
const Update kUpdates[] = {
    {"All", {"update", "-local", "/mnt/pkg", "all"}, ""},
    {"BootLoader", {"update", "-local", "/mnt/pkg", "u-boot"}, "y\r"},
};

struct CutCase {
    const Update* update;
    int mtd;  // the device whose erases and writes are cut
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.update->name << " mtd" << c.mtd;
}

std::string Device(const Recorder& rec, int mtd) {
    return rec.Dir() + "/dev/mtd" + std::to_string(mtd);
}

uint64_t Counter(const Recorder& rec, int mtd, const std::string& name) {
    RunResult r = testcommon::RunProgram({kTools + "flashstat", Device(rec, mtd)});
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + "=", 0) == 0) {
            return std::stoull(line.substr(name.size() + 1));
        }
    }
    ADD_FAILURE() << "no " << name << " for mtd" << mtd << ": " << r.err;
    return 0;
}

// An environment block whose CRC covers the first `size` bytes.
std::string Environment(const std::string& vars, uint32_t size) {
    std::string block(kOldEnvSize, '\0');
    block.replace(4, vars.size(), vars);
    const uint32_t crc = UPDATE_Crc32(0, block.data() + 4, size - 4);
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<char>(crc >> (8 * i));
    }
    return block;
}

bool ValidEnvironment(const Recorder& rec, int mtd) {
    RunResult r = testcommon::RunProgram(
        {kTools + "flashdump", Device(rec, mtd), "0", std::to_string(kOldEnvSize)});
    uint32_t stored = 0;
    if (r.out.size() < kOldEnvSize) {
        return false;
    }
    std::memcpy(&stored, r.out.data(), 4);  // little-endian host
    for (uint32_t size : {kOldEnvSize, kNewEnvSize}) {
        if (stored == UPDATE_Crc32(0, r.out.data() + 4, size - 4)) {
            return true;
        }
    }
    return false;
}

// A fresh recorder with factory environment copies and the package in /mnt/pkg.
struct Unit {
    Unit() : rec({"--uboot-rev", "V157_20170101"}) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        const std::string uboot = rec.Dir() + "/mnt/uboot.img";
        std::ofstream(uboot, std::ios::binary) << PositionBytes(200003, 1);
        FullPackage package;
        package.extra = {"--image", "0=" + uboot};
        package.Make(rec.Dir() + "/mnt/pkg/Program.bin");
        std::filesystem::remove(uboot);
        // The backup copy holds what the main one does: a copy a cut erased gets its
        // data back from the other one.
        const std::string env = Environment(std::string("bootcmd=run main\0", 17), kOldEnvSize);
        Factory(2, env);
        Factory(7, env);
    }
    void Factory(int mtd, const std::string& bytes) {
        const std::string file = rec.Dir() + "/mnt/factory.img";
        std::ofstream(file, std::ios::binary) << bytes;
        RunResult r = testcommon::RunProgram({kTools + "flashload", Device(rec, mtd), "0", file});
        ASSERT_EQ(r.status, 0) << r.err;
        std::filesystem::remove(file);
    }
    // The first stage's waits (the watch, the reboot) pass in milliseconds.
    RunResult Run(const Update& update) {
        std::string line =
            "exec env UPDATE_TEST_PAUSE=exe=/usr/bin/update,watch=1,reboot=1,services=1,retry=1";
        for (const std::string& w : update.words) {
            line += " " + w;
        }
        return rec.Run({"/bin/sh", "-c", line}, update.input);
    }
    Recorder rec;
};

// What a reboot after the cut leaves: /tmp is a RAM file system.
void Reboot(const Recorder& rec) {
    for (const auto& entry : std::filesystem::directory_iterator(rec.Dir() + "/tmp")) {
        std::filesystem::remove_all(entry.path());
    }
}

void ExpectSuccess(const RunResult& r) {
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_NE(r.out.find("Update success. System reboot now..."), std::string::npos) << r.out;
}

// First, middle and last of `count` requests.
std::set<uint64_t> Spread(uint64_t count) {
    if (count == 0) {
        return {};
    }
    return {1, (count + 1) / 2, count};
}

class PowerCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(PowerCut, RerunAfterEachCutEndsAsAnUncutUpdate) {
    const Update& update = *GetParam().update;
    const int mtd = GetParam().mtd;
    std::map<int, uint64_t> reference;
    uint64_t erases = 0;
    uint64_t writes = 0;
    {
        Unit uncut;
        const uint64_t erasesBefore = Counter(uncut.rec, mtd, "erase_calls");
        const uint64_t writesBefore = Counter(uncut.rec, mtd, "write_calls");
        ExpectSuccess(uncut.Run(update));
        reference = FlashDigests(uncut.rec);
        erases = Counter(uncut.rec, mtd, "erase_calls") - erasesBefore;
        writes = Counter(uncut.rec, mtd, "write_calls") - writesBefore;
    }
    ASSERT_GT(erases + writes, 0u) << "the update does not touch mtd" << mtd;

    std::vector<std::string> cuts;
    for (uint64_t n : Spread(erases)) {
        cuts.push_back("powercut-after-erases=" + std::to_string(n));
    }
    for (uint64_t n : Spread(writes)) {
        cuts.push_back("powercut-after-writes=" + std::to_string(n));
    }
    for (const std::string& cut : cuts) {
        SCOPED_TRACE(cut);
        Unit unit;
        RunResult arm = testcommon::RunProgram({kTools + "flashfault", Device(unit.rec, mtd), cut});
        ASSERT_EQ(arm.status, 0) << arm.err;
        unit.rec.Write("/.sim/powercut-stops-recorder", "");

        RunResult r = unit.Run(update);
        ASSERT_EQ(r.status, 137) << "no power cut: " << r.out << r.err;
        EXPECT_TRUE(ValidEnvironment(unit.rec, kEnvCopies[0]) ||
                    ValidEnvironment(unit.rec, kEnvCopies[1]))
            << "no valid environment copy after the cut";

        testcommon::RunProgram({kTools + "flashfault", Device(unit.rec, mtd)});
        std::filesystem::remove(unit.rec.Dir() + "/.sim/powercut-stops-recorder");
        Reboot(unit.rec);
        ExpectSuccess(unit.Run(update));
        const std::map<int, uint64_t> after = FlashDigests(unit.rec);
        for (const auto& [device, digest] : reference) {
            EXPECT_EQ(after.at(device), digest)
                << "mtd" << device << " differs from the uncut update";
        }
    }
}

std::vector<CutCase> Cases() {
    // Every partition each update writes, the environment copies included.
    const std::map<std::string, std::vector<int>> devices = {{"All", {4, 5, 6, 10, 11}},
                                                             {"BootLoader", {1, 2, 7}}};
    std::vector<CutCase> cases;
    for (const Update& u : kUpdates) {
        for (int mtd : devices.at(u.name)) {
            cases.push_back({&u, mtd});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Updates, PowerCut, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             return std::string(info.param.update->name) + "_mtd" +
                                    std::to_string(info.param.mtd);
                         });

}  // namespace
