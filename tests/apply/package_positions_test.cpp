#include "apply/package_positions.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "flash/layout.h"

namespace {

// A table of `count` positions whose entry at position p has FileLength p + 1, so a
// length tells which position an accessor picked.
SubImageTablePtr NumberedTable(uint32_t count) {
    auto table = std::make_unique<SUB_IMAGE_TABLE_S>();
    table->SubImageCount = count;
    table->pstFileStruct = std::make_unique<SUB_IMAGE_S[]>(count);
    for (uint32_t pos = 0; pos < count; ++pos) {
        table->pstFileStruct[pos].FileLength = pos + 1;
    }
    return table;
}

bool IsAbsent(const SUB_IMAGE_S& e) {
    static const SUB_IMAGE_S zero{};
    return std::memcmp(&e, &zero, sizeof e) == 0;
}

class LayoutPositions : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(UPDATE_GetBoardLayout(&ActiveLayout), 0); }
};

TEST_F(LayoutPositions, ToolCustomAndLogoFollowTheProgramSlot) {
    SubImageTablePtr full = NumberedTable(14);
    EXPECT_EQ(UPDATE_ToolImage(full.get()).FileLength, 9u);
    EXPECT_EQ(UPDATE_CustomImage(full.get()).FileLength, 11u);
    EXPECT_EQ(UPDATE_NeutralLogoImage(full.get()).FileLength, 8u);
    EXPECT_EQ(UPDATE_SlotImage(full.get(), SLOT_KERNEL).FileLength, 4u);
    EXPECT_EQ(UPDATE_SlotImage(full.get(), SLOT_SLAVE_PROGRAM).FileLength, 14u);

    // A table of nine positions has the tool but no customisation archive or slave images.
    SubImageTablePtr short_table = NumberedTable(9);
    EXPECT_EQ(UPDATE_ToolImage(short_table.get()).FileLength, 9u);
    EXPECT_TRUE(IsAbsent(UPDATE_CustomImage(short_table.get())));
    EXPECT_TRUE(IsAbsent(UPDATE_SlotImage(short_table.get(), SLOT_SLAVE_UBOOT)));
    EXPECT_TRUE(IsAbsent(UPDATE_ToolImage(nullptr)));
}

}  // namespace
