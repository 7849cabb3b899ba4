// flashcp on flash-model devices: what it erases, writes and verifies, and that every
// refusal leaves the device as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "applets/applet_fixture.h"

namespace {

// Eight blocks of 64 KiB make a device of 524288 bytes, the size named in the out-of-range
// messages below.
constexpr uint32_t kErase = 64 * 1024;
constexpr uint32_t kBlocks = 8;
const std::string kUsage = "Usage: flashcp [-v] -g file_offset -l file_length -o flash_offset\n";

class Flashcp : public AppletTest {};

TEST_F(Flashcp, CopiesTheRegionAndErasesOnlyTheBlocksItNeeds) {
    struct Case {
        size_t fileSize;
        uint32_t fileOffset, length, flashOffset;  // length 0: the whole file
        uint32_t blocks, writes;
    } cases[] = {
        {100000, 0, 0, 0x10000, 2, 13},              // the whole file
        {100000, 0, 1, 0, 1, 1},                     // one byte still erases a block
        {100000, 100, 8193, 0x20000, 1, 2},          // one full chunk and one byte
        {200000, 0, 2 * kErase, 0, 2, 16},           // exactly two blocks
        {200000, 5, 2 * kErase + 1, 0x10000, 3, 17}  // one byte more: a third block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " at " << c.flashOffset);
        std::string dev = FilledDevice("nor", sim_test_support::Nor(kBlocks, kErase));
        std::vector<unsigned char> image = testcommon::FlashPattern(c.fileSize, 3);
        std::string file = File("image", image);
        std::vector<unsigned char> before = Contents(dev);

        std::vector<std::string> args = {"flashcp", "-g", std::to_string(c.fileOffset)};
        if (c.length != 0) {
            args.insert(args.end(), {"-l", std::to_string(c.length)});
        }
        args.insert(args.end(), {"-o", std::to_string(c.flashOffset), file, dev});
        sim_test_support::ProgramResult r = Applet(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        uint32_t length = c.length != 0 ? c.length : static_cast<uint32_t>(c.fileSize);
        std::vector<unsigned char> expected = before;
        std::fill(expected.begin() + c.flashOffset,
                  expected.begin() + c.flashOffset + c.blocks * kErase, 0xff);
        std::copy_n(image.begin() + c.fileOffset, length, expected.begin() + c.flashOffset);
        EXPECT_TRUE(Contents(dev) == expected);
        flashmodel::Counters n = Counters(dev);
        EXPECT_EQ(n.blocks_erased, c.blocks);
        EXPECT_EQ(n.write_calls, c.writes);
        EXPECT_EQ(n.refused_writes, 0u);
    }
}

TEST_F(Flashcp, ShowsEveryBlockAndTheStartOfEveryChunk) {
    std::string dev = MakeDevice("nor", sim_test_support::Nor(kBlocks, kErase));
    std::string file = File("image", testcommon::FlashPattern(2 * kErase + 1));
    sim_test_support::ProgramResult r = Applet({"flashcp", file, dev});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        r.out.starts_with("\rErasing block: 1/3 (33%) \rErasing block: 2/3 (66%) "
                          "\rErasing block: 3/3 (100%) \n"))
        << r.out;
    EXPECT_NE(r.out.find("\n\rWriting kb: 0/128 (0%) \rWriting kb: 8/128 (6%) "),
              std::string::npos);
    // The last line of a pass shows the start of the last chunk (the single byte).
    EXPECT_NE(r.out.find("\rWriting kb: 120/128 (93%) \rWriting kb: 128/128 (100%) \n"),
              std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\rVerifying kb: 128/128 (100%) \n")) << r.out;
}

TEST_F(Flashcp, RefusesBadCommandLinesAndRegionsBeforeErasingAnything) {
    std::string dev = FilledDevice("nor", sim_test_support::Nor(kBlocks, kErase));
    std::string file = File("image", testcommon::FlashPattern(100000));
    std::string plain = File("plain", testcommon::FlashPattern(kErase));
    std::string missing = dir + "/missing";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-h"}, kUsage},
        {{"-v", file, dev}, kUsage},
        {{"-x", file, dev}, kUsage},
        {{file, dev, "-g"}, kUsage},
        {{"-l", "12abc", file, dev}, kUsage},
        {{"-l", "-1", file, dev}, kUsage},
        {{file}, kUsage},
        {{file, dev, dev}, kUsage},
        {{missing, dev},
         "update: can't open '" + missing + "' (error No such file or directory)\n"},
        {{file, missing},
         "update: can't open '" + missing + "' (error No such file or directory)\n"},
        {{file, plain}, "update: " + plain + " is not a MTD flash device\n"},
        {{"-g", "10", file, dev}, "update: short read\n"},
        {{"-l", "100001", file, dev}, "update: short read\n"},
        {{"-o", "0x70000", file, dev},
         "update: " + dev +
             ": region of 100000 bytes at 0x70000 runs past the end of the device (524288 "
             "bytes)\n"},
        {{"-o", "0x90000", "-l", "1", file, dev},
         "update: " + dev +
             ": region of 1 bytes at 0x90000 runs past the end of the device (524288 bytes)\n"},
        {{"-o", "0x100", file, dev},
         "update: erase error at 0x100 on " + dev + " (error Invalid argument)\n"},
    };
    std::vector<unsigned char> before = Contents(dev);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"flashcp"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        sim_test_support::ProgramResult r = Applet(args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    }
    EXPECT_TRUE(Contents(dev) == before);
    EXPECT_EQ(Counters(dev).blocks_erased, 0u);
}

TEST_F(Flashcp, StopsAtTheFirstChunkThatReadsBackWrong) {
    std::string dev = MakeDevice("nor", sim_test_support::Nor(kBlocks, kErase));
    flashmodel::Faults faults;
    faults.read_flip_offsets = {0x10000 + 3 * 8192 + 5};
    OpenDevice(dev)->set_faults(faults);
    std::string file = File("image", testcommon::FlashPattern(100000));
    sim_test_support::ProgramResult r = Applet({"flashcp", "-o", "0x10000", file, dev});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "update: verification mismatch at 0x6000\n");
}

TEST_F(Flashcp, ReportsAWriteTheDeviceRefuses) {
    std::string dev = MakeDevice("nor", sim_test_support::Nor(kBlocks, kErase));
    flashmodel::Faults faults;
    faults.write_fail_blocks = {2};
    OpenDevice(dev)->set_faults(faults);
    std::string file = File("image", testcommon::FlashPattern(3 * kErase));
    sim_test_support::ProgramResult r = Applet({"flashcp", file, dev});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "update: write error at 0x20000 on " + dev +
                         ", write returned -1 (error Input/output error)\n");
}

TEST_F(Flashcp, APowerCutLeavesOnlyErasedOrWholeWrittenPages) {
    std::string dev = FilledDevice("nand", sim_test_support::Nand(8));
    flashmodel::Faults faults;
    faults.powercut_after_writes = 5;
    OpenDevice(dev)->set_faults(faults);
    std::vector<unsigned char> image = testcommon::FlashPattern(4 * sim_test_support::BLOCK, 5);
    std::string file = File("image", image);
    std::vector<unsigned char> before = Contents(dev);

    sim_test_support::ProgramResult r = Applet({"flashcp", file, dev});
    ::unlink("/.sim/powercut");  // the cut was meant; the recorder should not report it
    EXPECT_EQ(r.status, 128 + 9);

    std::vector<unsigned char> after = Contents(dev);
    size_t written = 0;
    for (size_t page = 0; page < image.size() / sim_test_support::PAGE; ++page) {
        auto at = after.begin() + page * sim_test_support::PAGE;
        bool erased =
            std::all_of(at, at + sim_test_support::PAGE, [](unsigned char b) { return b == 0xff; });
        bool whole = std::equal(at, at + sim_test_support::PAGE,
                                image.begin() + page * sim_test_support::PAGE);
        EXPECT_TRUE(erased || whole) << "page " << page;
        written += whole ? 1 : 0;
    }
    EXPECT_EQ(written, 5 * 8192 / sim_test_support::PAGE);
    EXPECT_TRUE(
        std::equal(after.begin() + image.size(), after.end(), before.begin() + image.size()));
}

}  // namespace
