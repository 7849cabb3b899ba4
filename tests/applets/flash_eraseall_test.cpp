// flash_eraseall on flash-model devices: bad blocks, drivers without the bad-block
// query, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "applets/applet_fixture.h"

namespace {

class FlashEraseall : public AppletTest {
  protected:
    // Block `block` of `bytes` is erased (all 0xff) or holds the factory data `before`.
    static bool Erased(const std::vector<unsigned char>& bytes, uint32_t block, uint32_t size) {
        // The range covers exactly one block, so `size` has to be the erase size of the device
        // that `bytes` was read from.
        return std::all_of(bytes.begin() + block * size, bytes.begin() + (block + 1) * size,
                           [](unsigned char b) { return b == 0xff; });
    }
};

TEST_F(FlashEraseall, SkipsBadBlocksAndErasesTheRest) {
    std::string dev = FilledDevice("nand", sim_test_support::Nand(3, {1}));
    std::vector<unsigned char> before = Contents(dev);
    sim_test_support::ProgramResult r = Applet({"flash_eraseall", dev});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\rErasing 128 Kibyte @ 0 -  0% complete."
              "update: \nSkipping bad block at 0x00020000\n"
              "\rErasing 128 Kibyte @ 40000 - 66% complete."
              "\rErasing 128 Kibyte @ 60000 - 100% complete.\n");
    std::vector<unsigned char> after = Contents(dev);
    EXPECT_TRUE(Erased(after, 0, sim_test_support::BLOCK));
    EXPECT_TRUE(std::equal(after.begin() + sim_test_support::BLOCK,
                           after.begin() + 2 * sim_test_support::BLOCK,
                           before.begin() + sim_test_support::BLOCK));
    EXPECT_TRUE(Erased(after, 2, sim_test_support::BLOCK));
}

TEST_F(FlashEraseall, WithoutTheBadBlockQuery) {
    // NOR has no bad blocks: erase everything. NAND would lose its bad-block marks: stop.
    struct Case {
        flashmodel::Geometry geometry;
        int status;
        std::string err;
        uint64_t blocksErased;
    } cases[] = {
        {sim_test_support::Nor(4), 0, "", 4},
        {sim_test_support::Nand(4), 1, "update: bad block check not available\n", 0},
    };
    for (Case& c : cases) {
        c.geometry.faults.badblock_unsupported = true;
        std::string dev = FilledDevice("dev", c.geometry);
        sim_test_support::ProgramResult r = Applet({"flash_eraseall", dev});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(Counters(dev).blocks_erased, c.blocksErased);
    }
}

TEST_F(FlashEraseall, Refusals) {
    std::string plain = File("plain", testcommon::FlashPattern(4096));
    std::string missing = dir + "/missing";
    std::string failing = FilledDevice("failing", sim_test_support::Nand(3));
    flashmodel::Faults faults;
    faults.erase_fail_blocks = {1};
    OpenDevice(failing)->set_faults(faults);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{plain}, "update: " + plain + ": not a char device\n"},
        {{missing}, "update: can't open '" + missing + "' (error No such file or directory)\n"},
        {{failing}, "update: ioctl 0x40084d02 failed (error Input/output error)\n"},
        {{}, "Usage: flash_eraseall device\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"flash_eraseall"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        sim_test_support::ProgramResult r = Applet(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // The block before the failing one stays erased, the one after it untouched.
    std::vector<unsigned char> after = Contents(failing);
    EXPECT_TRUE(Erased(after, 0, sim_test_support::BLOCK));
    EXPECT_FALSE(Erased(after, 2, sim_test_support::BLOCK));
}

}  // namespace
