// What the recorder's simulated writers leave behind: NAND pages programmed through the
// model's rules, volume and eMMC files, the stored logo and information files.
#include <sys/stat.h>
#include <unistd.h>

#include "sim_test_support.h"

namespace {

using sim_test_support::BLOCK;
using sim_test_support::PAGE;
using sim_test_support::SimTool;
using testcommon::RunProgram;

// Runs the writers on a patterned source file and compares what they leave with slices of that
// pattern. source() must come first in a test, since it fills data, the copy that the comparisons
// use.
class WriterTools : public sim_test_support::RecorderTest {
  protected:
    // A source file of `size` pattern bytes.
    std::string source(size_t size) {
        std::string path = dir + "/Program.bin";
        data = testcommon::FlashPattern(size, 3);
        testcommon::WriteFile(path, data);
        return path;
    }
    // Reads back through the flash model, opening the device anew, so a test sees what the tool's
    // process left in the image.
    std::vector<unsigned char> flash(const std::string& device, uint64_t offset, size_t length) {
        std::vector<unsigned char> bytes(length);
        EXPECT_EQ(OpenDevice(device)->read(offset, bytes.data(), length),
                  static_cast<ssize_t>(length));
        return bytes;
    }
    // Puts the words in the order the tool insists on. The offset after -g counts in the source
    // file, not on the device: the data lands from the start of the device.
    sim_test_support::ProgramResult nandwrite(const std::string& device, const std::string& file,
                                              uint64_t offset, uint64_t length,
                                              const char* mode = "-p") {
        return RunProgram(SimTool("nandwrite"), {mode, device, "-g", std::to_string(offset), "-l",
                                                 std::to_string(length), "-m", file});
    }

    // The bytes of the latest source file; another call of source() replaces them.
    std::vector<unsigned char> data;
};

// The range is not checked, so from + len must not go past the end of v.
std::vector<unsigned char> slice(const std::vector<unsigned char>& v, size_t from, size_t len) {
    return std::vector<unsigned char>(v.begin() + from, v.begin() + from + len);
}

// Each case takes a stretch of the file that need not start or end on a page boundary and expects
// it at the start of the device. For 2 * PAGE + 10 = 4106 bytes that makes 3 pages, the last one
// with 10 bytes of data.
TEST_F(WriterTools, NandwriteProgramsPagesAndPadsTheLast) {
    struct Case {
        const char* mode;
        uint64_t offset;
        uint64_t length;
    };
    const Case cases[] = {{"-p", 100, 2 * PAGE + 10}, {"-o", 0, PAGE}, {"-p", 7, 1}};
    std::string file = source(4 * PAGE);
    for (const Case& c : cases) {
        // Making the device again under the same name gives erased pages and fresh counters, which
        // the exact count of writes below relies on.
        std::string device = MakeDevice("mtd4", sim_test_support::Nand(2));
        sim_test_support::ProgramResult r = nandwrite(device, file, c.offset, c.length, c.mode);
        ASSERT_EQ(r.status, 0) << r.err;
        size_t pages = (c.length + PAGE - 1) / PAGE;
        // Reads one page more than was written, to see that the tool stopped there.
        std::vector<unsigned char> written = flash(device, 0, (pages + 1) * PAGE);
        EXPECT_EQ(slice(written, 0, c.length), slice(data, c.offset, c.length));
        // For 4106 bytes, 4 pages or 8192 bytes are read, and the remaining 4086 must be 0xff:
        // 2038 of padding in the last page and 2048 of the page after it.
        EXPECT_EQ(slice(written, c.length, (pages + 1) * PAGE - c.length),
                  std::vector<unsigned char>((pages + 1) * PAGE - c.length, 0xff));
        flashmodel::Counters counters;
        ASSERT_EQ(OpenDevice(device)->counters(&counters), 0);
        EXPECT_EQ(counters.write_calls, pages) << "one write per page";
    }
}

// With blocks 0 and 2 bad, the first 128 KiB go to block 1 and the one page left over goes to
// block 3, so skipping is tested both at the start and in the middle of the data.
TEST_F(WriterTools, NandwriteSkipsBadBlocks) {
    std::string file = source(BLOCK + PAGE);
    std::string device = MakeDevice("mtd4", sim_test_support::Nand(4, {0, 2}));
    sim_test_support::ProgramResult r = nandwrite(device, file, 0, BLOCK + PAGE);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(flash(device, BLOCK, BLOCK), slice(data, 0, BLOCK));
    EXPECT_EQ(flash(device, 3 * BLOCK, PAGE), slice(data, BLOCK, PAGE));
    EXPECT_NE(r.out.find("Bad block at 0, skipping"), std::string::npos) << r.out;
    // The offset is printed in hex without a prefix: block 2 starts at 2 * 0x20000 = 0x40000.
    EXPECT_NE(r.out.find("Bad block at 40000, skipping"), std::string::npos) << r.out;
}

// Failures of well-formed commands, each with status 1 and a message that names its own reason, so
// that a case cannot pass by failing for another one.
TEST_F(WriterTools, NandwriteFailures) {
    struct Case {
        const char* what;
        flashmodel::Geometry geometry;
        bool preprogrammed;  // page 1 already holds data
        uint64_t offset;
        uint64_t length;
        const char* message;
    };
    // Page 1 starts at 2048, hence 0x800. BLOCK + 1 bytes need 65 pages where one good block has
    // 64, whether the device has a single block or two with one bad. An offset of 2 * BLOCK is
    // exactly the file's size, so not even one byte can be read there.
    const Case cases[] = {
        {"unerased page", sim_test_support::Nand(2), true, 0, 2 * PAGE, "write error at 0x800"},
        {"longer than the device", sim_test_support::Nand(1), false, 0, BLOCK + 1, "does not fit"},
        {"too long with a bad block", sim_test_support::Nand(2, {1}), false, 0, BLOCK + 1,
         "does not fit"},
        {"past the end of the file", sim_test_support::Nand(2), false, 2 * BLOCK, 1,
         "past the end"},
        {"NOR device", sim_test_support::Nor(4), false, 0, 1, "not a NAND"},
    };
    std::string file = source(2 * BLOCK);
    for (const Case& c : cases) {
        // The cases share one name, so each resets the image and counters of the case before. Keep
        // the unerased page away from the last place: TearDown looks at the counters of the image
        // that is left.
        std::string device = MakeDevice("mtd", c.geometry);
        if (c.preprogrammed) {
            // Puts data into page 1 beforehand, so that the tool finds its second page already
            // programmed.
            ASSERT_EQ(OpenDevice(device)->load(PAGE, data.data(), PAGE), 0);
        }
        sim_test_support::ProgramResult r = nandwrite(device, file, c.offset, c.length);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_EQ(
        RunProgram(SimTool("nandwrite"), {"-p", dir + "/none", "-g", "0", "-l", "1", "-m", file})
            .status,
        1);
}

TEST_F(WriterTools, NandwriteMbootWritesTheBootPartition) {
    std::string file = source(3 * PAGE);
    std::string why;
    // nandwrite_mboot takes no device argument and writes to /dev/mtd1, so the model has to be
    // made at that path and not in the scratch directory.
    ASSERT_EQ(flashmodel::Device::create("/dev/mtd1", sim_test_support::Nand(6), &why), 0) << why;
    sim_test_support::ProgramResult r = RunProgram(
        SimTool("nandwrite_mboot"), {"-g", std::to_string(PAGE), "-l", "2048", "-m", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // -g skips one page of the file, so the second page of the source stands at the start of the
    // device.
    EXPECT_EQ(flash("/dev/mtd1", 0, PAGE), slice(data, PAGE, PAGE));
}

TEST_F(WriterTools, UbiupdatevolReplacesTheVolume) {
    std::string file = source(1000);
    std::string volume = dir + "/ubi0_0";
    // Longer than the new contents and filled with another byte, so that anything left of the old
    // volume would show.
    testcommon::WriteFile(volume, std::vector<unsigned char>(5000, 0xee));
    sim_test_support::ProgramResult r =
        RunProgram(SimTool("ubiupdatevol"), {volume, "--skip", "10", "-s", "300", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole file is compared: its length must drop from 5000 to 300, not just its first bytes
    // change.
    EXPECT_EQ(testcommon::ReadBytes(volume), slice(data, 10, 300));
    // 900 + 300 goes past the 1000 bytes of the source file.
    EXPECT_EQ(
        RunProgram(SimTool("ubiupdatevol"), {volume, "--skip", "900", "-s", "300", file}).status,
        1);
}

TEST_F(WriterTools, MmcwriteWritesAtTheFlashOffset) {
    std::string file = source(64);
    ::unlink("/dev/mmcblk0");
    // The numbers are the offset in the file, the length, the offset on the flash and the size of
    // the partition, all in hex.
    sim_test_support::ProgramResult r =
        RunProgram(SimTool("mmcwrite"), {file, "ext4", "0x4", "0x10", "0x100", "0x1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<unsigned char> emmc = testcommon::ReadBytes("/dev/mmcblk0");
    // The file was removed above, so its size comes from this write alone: 0x100 + 0x10.
    ASSERT_EQ(emmc.size(), 0x110u);
    EXPECT_EQ(slice(emmc, 0x100, 0x10), slice(data, 4, 0x10));
    // The file system word may be left out. Here 0x20 bytes are to go into a partition of 0x10.
    EXPECT_EQ(RunProgram(SimTool("mmcwrite"), {file, "0x0", "0x20", "0x0", "0x10"}).status, 1)
        << "larger than the partition";
    ::unlink("/dev/mmcblk0");
}

TEST_F(WriterTools, MkfsZeroesTheHeadOfTheDevice) {
    std::string device = dir + "/mmcblk0p3";
    // Two blocks of 4096 bytes: the first must come back as zeros and the second untouched, which
    // fixes where the zeroing ends.
    testcommon::WriteFile(device, std::vector<unsigned char>(8192, 0x55));
    ASSERT_EQ(RunProgram(SimTool("mkfs.ext4"), {device, "-F"}).status, 0);
    std::vector<unsigned char> after = testcommon::ReadBytes(device);
    EXPECT_EQ(slice(after, 0, 4096), std::vector<unsigned char>(4096, 0));
    EXPECT_EQ(slice(after, 4096, 4096), std::vector<unsigned char>(4096, 0x55));
    EXPECT_EQ(RunProgram(SimTool("mkfs.ext4"), {dir + "/none", "-F"}).status, 1);
}

TEST_F(WriterTools, StoredFilesOfFlashToolAndLoadtools) {
    struct Case {
        const char* tool;
        const char* word;  // before or after the file
        const char* stored;
    };
    const Case cases[] = {
        {"flash_tool", "w", "/.sim/flash_tool/res_compress.tar.gz"},
        {"loadtools", "ManuInfo", "/.sim/loadtools/ManuInfo"},
        {"loadtools", "CfgInfo", "/.sim/loadtools/CfgInfo"},
    };
    std::string file = dir + "/res_compress.tar.gz";
    for (const Case& c : cases) {
        // The text names the case's own target, so a file stored by another case cannot pass for
        // this one.
        testcommon::WriteFile(file, std::string("contents for ") + c.stored);
        // flash_tool takes its word before the file, loadtools after it.
        std::vector<std::string> args = std::string(c.tool) == "flash_tool"
                                            ? std::vector<std::string>{c.word, file}
                                            : std::vector<std::string>{file, c.word};
        sim_test_support::ProgramResult r = RunProgram(SimTool(c.tool), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testcommon::ReadBytes(c.stored), testcommon::ReadBytes(file)) << c.stored;
        ::unlink(c.stored);
    }
    EXPECT_EQ(RunProgram(SimTool("flash_tool"), {"w", dir + "/none"}).status, 1);
    EXPECT_EQ(RunProgram(SimTool("loadtools"), {dir + "/none", "CfgInfo"}).status, 1);
}

}  // namespace
