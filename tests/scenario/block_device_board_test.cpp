// A fresh recorder of a board whose partitions are block devices (the eMMC board and
// the disk layouts) is the tool's own layout of that board: no MTD devices, and each
// slot names a block device of its partition's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/device_bytes.h"
#include "common/slot_entries.h"
#include "flash/layout.h"
#include "scenario/recorder_fixture.h"

namespace {

TEST(BlockDeviceBoard, FreshRecorderDevicesAreTheToolsLayout) {
    const struct {
        uint32_t Key;
        const char* WholeDevice;  // the device the writer writes at an image's offset
    } kBoards[] = {{11, "/dev/mmcblk0"}, {5, nullptr}, {10, nullptr}};
    for (const auto& b : kBoards) {
        SCOPED_TRACE("board key " + std::to_string(b.Key));
        const BOARD_INDEX_S* board = UPDATE_FindBoardLayout(b.Key);
        ASSERT_NE(board, nullptr);
        const BOARD_LAYOUT_S& layout = *board->Layout;
        Recorder rec({"--board-key", std::to_string(b.Key)});
        EXPECT_EQ(rec.Read("/proc/mtd"), "dev:    size   erasesize  name\n");
        EXPECT_FALSE(rec.Exists("/dev/mtd0"));
        if (b.WholeDevice != nullptr) {
            EXPECT_EQ(std::filesystem::file_size(rec.Dir() + b.WholeDevice),
                      layout.PartTable[PART_CHIP].PartSize);
        }
        for (const testcommon::SlotEntry& pair : testcommon::kWrittenSlots) {
            const char* path = layout.Slots[pair.Slot].DevPath;
            if (path == nullptr) {
                continue;  // no slave chip on this board
            }
            ASSERT_TRUE(rec.Exists(path)) << path;
            // An eMMC partition is a window of the whole device: its size is the window's.
            EXPECT_EQ(testcommon::SpanOf(rec.Dir() + path).size,
                      layout.PartTable[pair.Entry].PartSize)
                << path;
        }
    }
}

}  // namespace
