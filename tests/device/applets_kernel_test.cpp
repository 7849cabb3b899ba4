// flashcp and flash_eraseall of the device build on the kernel's nandsim and mtdram, in
// the test VM: what they leave on the flash and what they say, where the drivers'
// answers matter (NAND page alignment, bad blocks, a RAM device's bad-block query).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/test_files.h"
#include "device/vm_devices.h"

namespace {

constexpr uint32_t kNandBlock = 128 * 1024;
constexpr uint32_t kNorBlock = 64 * 1024;
// A kernel without mtdram (the ARM one) has no NOR device for the NOR cases.
constexpr const char* kNoNor = "this kernel has no mtdram";

// The offsets must satisfy from <= to <= bytes.size(); an empty range counts as erased.
bool erased(const std::vector<unsigned char>& bytes, size_t from, size_t to) {
    return std::all_of(bytes.begin() + from, bytes.begin() + to,
                       [](unsigned char b) { return b == 0xff; });
}

// Finds the test VM's flash devices and the update binary before each test, and skips the test
// where either cannot serve. A test then fills a device, runs an applet through Applet and checks
// its output and what the device holds afterwards.
class KernelApplets : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why_not;
        if (!vm_devices::find(&devices, &why_not)) {
            GTEST_SKIP() << why_not;
        }
        // readlink adds no terminator, so the buffer starts zeroed and its last byte is held back.
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        update = std::string(self);
        update = update.substr(0, update.rfind('/')) + "/update";
        testcommon::ProgramRun probe = Applet({"flashcp"});
        if (probe.err.find("not available yet") != std::string::npos) {
            GTEST_SKIP() << "the device build's applets are stand-ins";
        }
    }

    testcommon::ProgramRun Applet(std::vector<std::string> args) {
        // The binary's path becomes argv[0], and the applet's name follows as its first argument.
        args.insert(args.begin(), update);
        return testcommon::RunProgram(args);
    }

    std::string File(const std::vector<unsigned char>& bytes) {
        // The counter gives the images of one test separate names; it starts at 0 again in the
        // next test, which reuses them.
        std::string path = "/tmp/applet-image-" + std::to_string(serial++);
        testcommon::WriteFile(path, bytes);
        return path;
    }

    vm_devices::Devices devices;
    std::string update;
    int serial = 0;
};

TEST_F(KernelApplets, FlashcpCopiesTheRegionAndErasesOnlyTheBlocksItNeeds) {
    // The blocks field is the region's length rounded up to 64 KiB blocks: 100000 bytes take 2,
    // and 2 * 65536 + 1 = 131073 bytes take 3, the last for a single byte.
    struct Case {
        size_t fileSize;
        uint32_t fileOffset, length, flashOffset;  // length 0: the whole file
        uint32_t blocks;
    } cases[] = {
        {100000, 0, 0, 0x10000, 2},
        {100000, 0, 1, 0, 1},
        {100000, 100, 8193, 0x20000, 1},
        {200000, 5, 2 * kNorBlock + 1, 0x10000, 3},
    };
    if (devices.nor.empty()) {
        GTEST_SKIP() << kNoNor;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " at " << c.flashOffset);
        // FlashPattern holds no 0xff, so a block erased beyond the expected ones shows up in the
        // comparison.
        std::vector<unsigned char> before = testcommon::FlashPattern(16 * kNorBlock, 9);
        ASSERT_TRUE(vm_devices::fill(devices.nor, before));
        std::vector<unsigned char> image = testcommon::FlashPattern(c.fileSize, 3);
        std::vector<std::string> args = {"flashcp", "-g", std::to_string(c.fileOffset)};
        if (c.length != 0) {
            args.insert(args.end(), {"-l", std::to_string(c.length)});
        }
        args.insert(args.end(), {"-o", std::to_string(c.flashOffset), File(image), devices.nor});
        testcommon::ProgramRun r = Applet(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        std::vector<unsigned char> after = vm_devices::contents(devices.nor);
        ASSERT_GE(after.size(), before.size());
        uint32_t length = c.length != 0 ? c.length : static_cast<uint32_t>(c.fileSize);
        std::vector<unsigned char> expected = before;
        // The erased blocks go in first and the image is laid over them. In the first case 65536
        // to 196608 turns 0xff and the image fills up to 165536, leaving 31072 erased bytes behind
        // it.
        std::fill(expected.begin() + c.flashOffset,
                  expected.begin() + c.flashOffset + c.blocks * kNorBlock, 0xff);
        std::copy_n(image.begin() + c.fileOffset, length, expected.begin() + c.flashOffset);
        // Compares the 16 blocks that were filled; the device may be larger.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin()));
    }
}

TEST_F(KernelApplets, FlashcpOnNandNeedsWholePagesAndStopsAtABadBlock) {
    // The two error addresses count differently. The write error's 0x2000 is 8192 bytes into the
    // data, 10000 - 1808, though the region starts at 0x20000; the erase error's 0x60000 is a
    // device address, 3 * 0x20000.
    struct Case {
        const char* what;
        size_t fileSize;
        uint32_t flashOffset;
        int status;
        std::string err;
    } cases[] = {
        {"whole pages", 2 * kNandBlock, kNandBlock, 0, ""},
        // nandsim refuses a write that ends inside a page: the last chunk of 1808 bytes.
        {"a part of a page", 10000, kNandBlock, 1,
         "update: write error at 0x2000 on " + devices.nand +
             ", write returned -1 (error "
             "Invalid argument)\n"},
        // Blocks 2 and 3 of the region, block 3 being bad.
        {"a bad block in the region", 2 * kNandBlock, 2 * kNandBlock, 1,
         "update: erase error at 0x60000 on " + devices.nand + " (error Input/output error)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(vm_devices::fill(devices.nand, {}));
        std::vector<unsigned char> image = testcommon::FlashPattern(c.fileSize, 5);
        testcommon::ProgramRun r =
            Applet({"flashcp", "-o", std::to_string(c.flashOffset), File(image), devices.nand});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        if (c.status == 0) {
            std::vector<unsigned char> after = vm_devices::contents(devices.nand);
            EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin() + c.flashOffset));
        }
    }
}

TEST_F(KernelApplets, FlashEraseallSkipsTheBadBlockAndErasesTheRest) {
    std::vector<unsigned char> data = testcommon::FlashPattern(8 * kNandBlock, 7);
    ASSERT_TRUE(vm_devices::fill(devices.nand, data));
    testcommon::ProgramRun r = Applet({"flash_eraseall", devices.nand});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Percentages are of the device's 64 blocks, rounded down: 1/64 gives 1, 2/64 gives 3 and 4/64
    // gives 6. Block 3 prints the skip message in place of its progress line.
    EXPECT_TRUE(
        r.out.starts_with("\rErasing 128 Kibyte @ 0 -  0% complete."
                          "\rErasing 128 Kibyte @ 20000 -  1% complete."
                          "\rErasing 128 Kibyte @ 40000 -  3% complete."
                          "update: \nSkipping bad block at 0x00060000\n"
                          "\rErasing 128 Kibyte @ 80000 -  6% complete."))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("\rErasing 128 Kibyte @ 800000 - 100% complete.\n")) << r.out;
    std::vector<unsigned char> after = vm_devices::contents(devices.nand);
    ASSERT_EQ(after.size(), 64u * kNandBlock);
    // The two ranges leave out block 3, the bad one, which was skipped.
    EXPECT_TRUE(erased(after, 0, 3 * kNandBlock));
    EXPECT_TRUE(erased(after, 4 * kNandBlock, after.size()));
}

TEST_F(KernelApplets, FlashEraseallOnARamDeviceWithoutBadBlocks) {
    // mtdram answers the bad-block query with 0 for every block: all of it is erased.
    if (devices.nor.empty()) {
        GTEST_SKIP() << kNoNor;
    }
    ASSERT_TRUE(vm_devices::fill(devices.nor, testcommon::FlashPattern(4 * kNorBlock, 2)));
    testcommon::ProgramRun r = Applet({"flash_eraseall", devices.nor});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Skipping"), std::string::npos) << r.out;
    // The last line names the end of the device, 64 blocks of 64 KiB = 0x400000, not the start of
    // a block.
    EXPECT_TRUE(r.out.ends_with("\rErasing 64 Kibyte @ 400000 - 100% complete.\n")) << r.out;
    std::vector<unsigned char> after = vm_devices::contents(devices.nor);
    // An empty read would pass erased(), so it is ruled out first.
    EXPECT_TRUE(!after.empty() && erased(after, 0, after.size()));
}

}  // namespace
