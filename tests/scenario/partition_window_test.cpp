// A board's partition devices are windows of its chip device, as the kernel's MTD and
// block devices show them: what one writes or erases the other reads, a bad block is
// bad in both, and an eMMC partition keeps the size and the ends of its window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/device_bytes.h"
#include "common/test_files.h"
#include "flash/layout.h"
#include "flash_device.h"
#include "scenario/recorder_fixture.h"

namespace {

// Keys 7 (NAND), 3 (NOR) and 9 (NAND whose chip entry starts past the boot area, so
// that a partition's place in the chip device is not its table offset).
const char* const kKeys[] = {"7", "3", "9"};
constexpr int kKernel = 4;   // /dev/mtd4 on each of them
constexpr int kProgram = 5;  // /dev/mtd5

struct Board {
    uint64_t kernel_at = 0;  // where the kernel partition starts in the chip device
    uint64_t program_at = 0;
    uint32_t erase = 0;
};

Board BoardOf(const char* key) {
    const BOARD_LAYOUT_S* layout = nullptr;
    EXPECT_EQ(UPDATE_SelectBoardLayout(static_cast<uint32_t>(std::stoul(key)), &layout), 0);
    const PART_INFO_S* t = layout->PartTable;
    const uint64_t chip = t[PART_CHIP].PartOffset;
    return {t[PART_KERNEL].PartOffset - chip, t[PART_PROGRAM].PartOffset - chip,
            t[PART_KERNEL].EraseSize};
}

std::string Mtd(const Recorder& rec, int n) {
    return rec.Dir() + "/dev/mtd" + std::to_string(n);
}

std::unique_ptr<flashmodel::Device> Open(const Recorder& rec, int n) {
    int error = 0;
    std::unique_ptr<flashmodel::Device> device = flashmodel::Device::open(Mtd(rec, n), &error);
    EXPECT_NE(device, nullptr) << Mtd(rec, n) << ": " << error;
    return device;
}

std::string Bytes(const std::vector<unsigned char>& data) {
    return {data.begin(), data.end()};
}

flashmodel::Counters CountersOf(flashmodel::Device& device) {
    flashmodel::Counters c;
    EXPECT_EQ(device.counters(&c), 0);
    return c;
}

TEST(PartitionWindows, TheChipAndItsPartitionsAreOneFlash) {
    const std::vector<unsigned char> data = testcommon::FlashPattern(4096, 3);
    std::vector<unsigned char> flipped(data);
    for (unsigned char& c : flipped) {
        c = static_cast<unsigned char>(~c);
    }
    for (const char* key : kKeys) {
        SCOPED_TRACE(std::string("board key ") + key);
        Recorder rec({"--board-key", key});
        rec.Write("/.sim/violations-expected", "");  // one refused write is the point
        const Board b = BoardOf(key);
        auto chip = Open(rec, 0);
        auto kernel = Open(rec, kKernel);
        ASSERT_TRUE(chip && kernel);
        const uint64_t config = testcommon::DeviceDigest(Mtd(rec, 3));

        // Through the partition, seen in the chip.
        ASSERT_EQ(kernel->erase(0, b.erase), 0);
        ASSERT_EQ(kernel->write(0, data.data(), data.size()), 4096);
        EXPECT_EQ(testcommon::DeviceRead(Mtd(rec, 0), b.kernel_at, data.size()), Bytes(data));
        // Through the chip, seen in the partition, at its place in the window.
        const uint64_t second = b.program_at + b.erase;
        ASSERT_EQ(chip->erase(second, b.erase), 0);
        ASSERT_EQ(chip->write(second, data.data(), data.size()), 4096);
        EXPECT_EQ(testcommon::DeviceRead(Mtd(rec, kProgram), b.erase, data.size()), Bytes(data));
        EXPECT_TRUE(testcommon::DeviceBlankFrom(Mtd(rec, kKernel), b.erase));
        EXPECT_EQ(testcommon::DeviceDigest(Mtd(rec, 3)), config) << "a neighbour changed";

        // One flash: programmed through one, it may not be programmed again through the
        // other until erased there; each device counts its own requests.
        EXPECT_EQ(chip->write(b.kernel_at, flipped.data(), flipped.size()), -EIO);
        ASSERT_EQ(chip->erase(b.kernel_at, b.erase), 0);
        EXPECT_TRUE(testcommon::DeviceBlankFrom(Mtd(rec, kKernel), 0));
        EXPECT_EQ(kernel->write(0, flipped.data(), flipped.size()), 4096);
        EXPECT_EQ(testcommon::DeviceRead(Mtd(rec, 0), b.kernel_at, data.size()), Bytes(flipped));
        const flashmodel::Counters c = CountersOf(*chip);
        const flashmodel::Counters k = CountersOf(*kernel);
        EXPECT_EQ(c.erase_calls, 2u);
        EXPECT_EQ(c.refused_writes, 1u);
        EXPECT_EQ(k.erase_calls, 1u);
        EXPECT_EQ(k.write_calls, 2u);
        EXPECT_EQ(k.refused_writes, 0u);
    }
}

TEST(PartitionWindows, ABadBlockIsBadInTheChipAndInItsPartition) {
    for (const char* key : kKeys) {
        SCOPED_TRACE(std::string("board key ") + key);
        const Board b = BoardOf(key);
        const uint64_t program_block = b.program_at / b.erase + 2;
        Recorder rec({"--board-key", key, "--bad-block", "mtd4:1", "--bad-block",
                      "mtd0:" + std::to_string(program_block)});
        auto chip = Open(rec, 0);
        auto kernel = Open(rec, kKernel);
        auto program = Open(rec, kProgram);
        ASSERT_TRUE(chip && kernel && program);
        EXPECT_EQ(kernel->block_is_bad(b.erase), 1);
        EXPECT_EQ(chip->block_is_bad(static_cast<int64_t>(b.kernel_at + b.erase)), 1);
        EXPECT_EQ(program->block_is_bad(2 * b.erase), 1);
        EXPECT_EQ(chip->block_is_bad(static_cast<int64_t>(b.program_at + 2 * b.erase)), 1);
        EXPECT_EQ(kernel->block_is_bad(0), 0);
        EXPECT_EQ(chip->block_is_bad(static_cast<int64_t>(b.kernel_at)), 0);
        EXPECT_EQ(chip->erase(b.kernel_at, 2 * b.erase), -EIO);
    }
}

// The eMMC board (key 11): /dev/mmcblk0pN inside the recorder against /dev/mmcblk0.
struct EmmcPart {
    int number;  // /dev/mmcblk0pN
    int entry;   // its partition-table entry
};
// The kernel, the program and a boot logo whose partition lies above p3's.
const EmmcPart kEmmcParts[] = {{7, PART_KERNEL}, {8, PART_PROGRAM}, {2, PART_BOOTLOGO_ZH}};

TEST(PartitionWindows, AnEmmcPartitionIsItsWindowOfTheWholeDevice) {
    const BOARD_LAYOUT_S* layout = nullptr;
    ASSERT_EQ(UPDATE_SelectBoardLayout(11, &layout), 0);
    Recorder rec({"--board-key", "11"});
    const std::string whole = rec.Dir() + "/dev/mmcblk0";
    const uint64_t config = testcommon::DeviceDigest(rec.Dir() + "/dev/mmcblk0p6");
    for (const EmmcPart& p : kEmmcParts) {
        const PART_INFO_S& e = layout->PartTable[p.entry];
        const std::string part = "/dev/mmcblk0p" + std::to_string(p.number);
        SCOPED_TRACE(part);
        const std::string at = std::to_string(e.PartOffset);
        const std::string size = std::to_string(e.PartSize);
        // Through the partition, seen in the whole device; the other way round at 4096.
        const std::string line = "stat -c %s " + part + " && printf PART" +
                                 std::to_string(p.number) + " >" + part +
                                 " && printf WHOLE | dd of=/dev/mmcblk0 bs=1 seek=$((" + at +
                                 " + 4096)) conv=notrunc 2>/dev/null && dd if=" + part +
                                 " bs=1 skip=4096 count=5 2>/dev/null";
        const RunResult run = rec.Shell(line);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, size + "\nWHOLE");
        EXPECT_EQ(testcommon::DeviceRead(whole, e.PartOffset, 5),
                  "PART" + std::to_string(p.number));
        EXPECT_EQ(testcommon::DeviceRead(rec.Dir() + part, 4096, 5), "WHOLE");

        // A write at the end is refused and one across it stops there: the next bytes
        // of the device stay as they were. A truncation keeps every byte.
        rec.Write("/tmp/sixteen", std::string(16, 'e'));
        const std::string end = std::to_string(e.PartSize - 8);
        const RunResult edge = rec.Shell("printf X | dd of=" + part + " bs=1 seek=" + size +
                                         " conv=notrunc 2>/dev/null;"
                                         " echo $?; dd if=/tmp/sixteen of=" +
                                         part + " bs=16 seek=" + end +
                                         " oflag=seek_bytes conv=notrunc 2>/dev/null; : >" + part +
                                         "; stat -c %s " + part);
        EXPECT_EQ(edge.out, "1\n" + size + "\n") << edge.err;
        EXPECT_EQ(testcommon::DeviceRead(whole, e.PartOffset + e.PartSize - 8, 9),
                  std::string(8, 'e') + '\0');
        EXPECT_EQ(testcommon::DeviceRead(whole, e.PartOffset, 5),
                  "PART" + std::to_string(p.number));
    }
    EXPECT_EQ(testcommon::DeviceDigest(rec.Dir() + "/dev/mmcblk0p6"), config)
        << "a neighbour changed";
}

}  // namespace
