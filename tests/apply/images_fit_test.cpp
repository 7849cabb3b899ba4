// The fit of a package's images to the partitions of the active board, tested before
// anything is erased: where the writer really puts each image (NOR and eMMC through the
// whole device at the flash offset, NAND from the partition's start), which images a
// pass writes, and that an absent image asks for nothing.
#include <gtest/gtest.h>

#include <memory>

#include "apply/write_steps.h"
#include "flash/layout.h"
#include "package/subimage_table.h"
#include "shared/update_request.h"

namespace {

class ImagesFit : public testing::Test {
  protected:
    void SetUp() override { saved_ = ActiveLayout; }
    void TearDown() override { ActiveLayout = saved_; }

    // A table whose only image sits in `slot` with the given flash offset and length.
    static SUB_IMAGE_TABLE_S TableWith(int slot, uint64_t flashOffset, uint64_t length) {
        SUB_IMAGE_TABLE_S table;
        table.SubImageCount = 16;
        table.pstFileStruct = std::make_unique<SUB_IMAGE_S[]>(16);
        SUB_IMAGE_S& e = table.pstFileStruct[ActiveLayout->Slots[slot].ImageIndex];
        e.FileOffset = 4096;
        e.FileLength = static_cast<uint32_t>(length);
        e.FlashOffset = static_cast<uint32_t>(flashOffset);
        return table;
    }

  private:
    const BOARD_LAYOUT_S* saved_ = nullptr;
};

TEST_F(ImagesFit, WholeDeviceWritersCountTheFlashOffset) {
    for (uint32_t key : {3u, 11u}) {  // NOR, eMMC
        SCOPED_TRACE(key);
        ASSERT_EQ(UPDATE_SelectBoardLayout(key, &ActiveLayout), 0);
        ASSERT_NE(ActiveLayout->FlashType, FLASH_NAND);
        const PART_INFO_S& kernel = ActiveLayout->PartTable[PART_KERNEL];
        struct Case {
            uint64_t flashOffset;
            uint64_t length;
            int result;
        } cases[] = {
            {kernel.PartOffset, kernel.PartSize, 0},
            {kernel.PartOffset + 0x1000, kernel.PartSize - 0x1000, 0},
            // At offset 0 of the device: over the boot loader.
            {0, 0x1000, -1},
            {kernel.PartOffset - 0x1000, 0x2000, -1},
            {kernel.PartOffset + 0x1000, kernel.PartSize, -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.flashOffset);
            SUB_IMAGE_TABLE_S table = TableWith(SLOT_KERNEL, c.flashOffset, c.length);
            EXPECT_EQ(UPDATE_CheckImagesFit(&table, UPDATE_TYPE_UIMAGE), c.result);
        }
    }
}

TEST_F(ImagesFit, NandCountsTheImageFromThePartitionsStart) {
    ASSERT_EQ(UPDATE_SelectBoardLayout(7, &ActiveLayout), 0);
    const PART_INFO_S& kernel = ActiveLayout->PartTable[PART_KERNEL];
    const uint64_t slaveProgram = ActiveLayout->PartTable[PART_PROGRAM_SLAVE].PartSize;
    const uint64_t slaveUboot = ActiveLayout->PartTable[PART_UBOOT_SLAVE].PartSize;
    struct Case {
        const char* name;
        int slot;
        uint64_t flashOffset;
        uint64_t length;
        uint32_t types;
        int result;
    } cases[] = {
        {"whole partition", SLOT_KERNEL, 0, kernel.PartSize, UPDATE_TYPE_UIMAGE, 0},
        // The NAND writers take no flash offset: an entry giving the chip address fits.
        {"chip address", SLOT_KERNEL, kernel.PartOffset, kernel.PartSize, UPDATE_TYPE_UIMAGE, 0},
        {"one byte more", SLOT_KERNEL, 0, kernel.PartSize + 1, UPDATE_TYPE_UIMAGE, -1},
        {"absent", SLOT_KERNEL, 0, 0, UPDATE_TYPE_UIMAGE, 0},
        {"not in the pass", SLOT_KERNEL, 0, kernel.PartSize + 1, UPDATE_TYPE_PROGRAM, 0},
        // The slave images go with their main-chip counterparts' bits.
        {"slave program with the program", SLOT_SLAVE_PROGRAM, 0, slaveProgram + 1,
         UPDATE_TYPE_PROGRAM, -1},
        {"slave program without it", SLOT_SLAVE_PROGRAM, 0, slaveProgram + 1, UPDATE_TYPE_UIMAGE,
         0},
        // The slave fix-up may add the slave boot loader to any pass.
        {"slave boot loader", SLOT_SLAVE_UBOOT, 0, slaveUboot + 1, UPDATE_TYPE_UIMAGE, -1},
        // The configuration step erases and writes no image.
        {"configuration", SLOT_CONFIG, 0, 0xffffffff, UPDATE_TYPE_CONFIG, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SUB_IMAGE_TABLE_S table = TableWith(c.slot, c.flashOffset, c.length);
        EXPECT_EQ(UPDATE_CheckImagesFit(&table, c.types), c.result);
    }
}

}  // namespace
