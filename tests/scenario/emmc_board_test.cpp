// A fresh eMMC recorder (key 11) is the tool's own layout of that board: no MTD
// devices, and each slot names a block device of its partition's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/slot_entries.h"
#include "flash/layout.h"
#include "scenario/recorder_fixture.h"

namespace {

TEST(EmmcBoard, FreshRecorderDevicesAreTheToolsLayout) {
    const BOARD_INDEX_S* board = UPDATE_FindBoardLayout(11);
    ASSERT_NE(board, nullptr);
    const BOARD_LAYOUT_S& layout = *board->Layout;
    ASSERT_EQ(layout.FlashType, FLASH_EMMC);
    Recorder rec({"--board-key", "11"});
    EXPECT_EQ(rec.Read("/proc/mtd"), "dev:    size   erasesize  name\n");
    EXPECT_FALSE(rec.Exists("/dev/mtd0"));
    EXPECT_EQ(std::filesystem::file_size(rec.Dir() + "/dev/mmcblk0"),
              layout.PartTable[PART_CHIP].PartSize);
    for (const testcommon::SlotEntry& pair : testcommon::kWrittenSlots) {
        const char* path = layout.Slots[pair.Slot].DevPath;
        if (path == nullptr) {
            continue;  // no slave chip on this board
        }
        ASSERT_TRUE(rec.Exists(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(rec.Dir() + path),
                  layout.PartTable[pair.Entry].PartSize)
            << path;
    }
}

}  // namespace
