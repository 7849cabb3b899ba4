/*
 * Checks the board and partition tables against values written out by hand, and the functions that
 * look up, select and match them. Table() and Board() go through the public index lookups, so the
 * table tests also depend on those. Selection must return the very record in the index, linked to
 * the partition table of the same key. The last tests set the global ActiveLayout, which
 * UPDATE_IsSlotDevice() reads, and put the old pointer back afterwards.
 */
#include "flash/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Returns null for an unknown key, so a caller that goes on to index the table asserts on it
// first.
const PART_INFO_S* Table(uint32_t key) {
    const PART_INDEX_S* pair = UPDATE_FindPartTable(key);
    return pair != nullptr ? pair->Table : nullptr;
}

const BOARD_LAYOUT_S* Board(uint32_t key) {
    const BOARD_INDEX_S* pair = UPDATE_FindBoardLayout(key);
    return pair != nullptr ? pair->Layout : nullptr;
}

// Compares the whole record, including what follows the end of the name and any padding, so
// leftovers behind an empty name are found as well.
bool IsAllZero(const PART_INFO_S& entry) {
    static const PART_INFO_S kZero{};
    return std::memcmp(&entry, &kZero, sizeof entry) == 0;
}

TEST(BoardLayoutSelection, BuildKeySelectsShippedNandBoard) {
    const BOARD_LAYOUT_S* selected = nullptr;
    ASSERT_EQ(UPDATE_GetBoardLayout(&selected), 0);
    ASSERT_NE(selected, nullptr);
    // Compares addresses: the selection must hand out the record in the index, not a copy with
    // equal values.
    EXPECT_EQ(selected, Board(BOARD_LAYOUT_KEY_VALUE));
    EXPECT_EQ(selected->PartTable, Table(BOARD_LAYOUT_KEY_VALUE));
    // The checks above hold for any build key. The skip returns from the test, so a build with
    // another key stops here.
    if (BOARD_LAYOUT_KEY_VALUE != 7) {
        GTEST_SKIP() << "the values below belong to key 7";
    }
    EXPECT_EQ(selected->FlashType, static_cast<uint32_t>(FLASH_NAND));
    // 0x27ff has bits 0 to 10 and bit 13 set.
    EXPECT_EQ(selected->UpdateMask, 0x27ffU);
    EXPECT_STREQ(selected->Slots[SLOT_KERNEL].DevPath, "/dev/mtd4");
    const PART_INFO_S& kernel = selected->PartTable[PART_KERNEL];
    EXPECT_STREQ(kernel.PartName, "kernel");
    EXPECT_EQ(kernel.PartOffset, 0xcc0000U);
    // The kernel ends at 0xcc0000 + 0x800000 = 0x14c0000, which is where kPartCases has the
    // program partition of key 7 begin.
    EXPECT_EQ(kernel.PartSize, 0x800000U);
    // All three slave images get written only because these sizes are non-zero.
    EXPECT_EQ(selected->PartTable[PART_UBOOT_SLAVE].PartSize, 0x80000U);
    EXPECT_EQ(selected->PartTable[PART_KERNEL_SLAVE].PartSize, 0x300000U);
    EXPECT_EQ(selected->PartTable[PART_PROGRAM_SLAVE].PartSize, 0x840000U);
}

TEST(BoardLayoutSelection, KeyMissingFromEitherIndexChangesNothing) {
    // 12 and 13 have partition tables but no board; 40 is in neither index.
    for (uint32_t key : {12U, 13U, 40U, 0xffffffffU}) {
        BOARD_LAYOUT_S sentinel{};
        // Pointing at a local record shows any write to out. Starting from null would hide a
        // failed selection that stores null.
        const BOARD_LAYOUT_S* out = &sentinel;
        EXPECT_EQ(UPDATE_SelectBoardLayout(key, &out), -1) << key;
        EXPECT_EQ(out, &sentinel) << key;
    }
    // Key 7 exists, so the missing output pointer is the only reason for this failure.
    EXPECT_EQ(UPDATE_SelectBoardLayout(7, nullptr), -1);
}

TEST(BoardLayoutSelection, SelectingAnotherKeyLinksItsOwnTable) {
    const BOARD_LAYOUT_S* out = nullptr;
    ASSERT_EQ(UPDATE_SelectBoardLayout(11, &out), 0);
    EXPECT_EQ(out, Board(11));
    EXPECT_EQ(out->PartTable, Table(11));
    // Guards against key 11 keeping the table of key 7, with which it shares many rows.
    EXPECT_NE(out->PartTable, Table(7));
}

TEST(LayoutIndexes, EveryListedKeyIsFoundAndNothingElse) {
    // Keys run from 0 without gaps, so each count is also the first key that must be missing.
    // Boards end before partition tables do: keys 12 and 13 are found in the second index only.
    // The limit of 20 has to stay above both counts for the missing side to be tested.
    for (uint32_t key = 0; key < 20; ++key) {
        const BOARD_INDEX_S* board = UPDATE_FindBoardLayout(key);
        const PART_INDEX_S* part = UPDATE_FindPartTable(key);
        if (key < BOARD_LAYOUT_COUNT) {
            ASSERT_NE(board, nullptr) << key;
            EXPECT_EQ(board->Key, key);
            EXPECT_NE(board->Layout, nullptr);
        } else {
            EXPECT_EQ(board, nullptr) << key;
        }
        if (key < PART_TABLE_COUNT) {
            ASSERT_NE(part, nullptr) << key;
            EXPECT_EQ(part->Key, key);
            EXPECT_NE(part->Table, nullptr);
        } else {
            EXPECT_EQ(part, nullptr) << key;
        }
    }
    // Distinct keys have distinct records.
    EXPECT_NE(Board(0), Board(2));
    EXPECT_NE(Table(7), Table(11));
}

TEST(LayoutIndexes, EveryBoardIsLinkedToTheTableOfItsKey) {
    // Records built from another board's rows (3 from 7, 2 and 8 from 0, 10 from 5) must
    // not keep that board's table.
    for (uint32_t key = 0; key < BOARD_LAYOUT_COUNT; ++key) {
        // Address equality matters here, since two tables with some equal rows could pass a check
        // of values.
        EXPECT_EQ(Board(key)->PartTable, Table(key)) << key;
    }
}

// One expected slot of one board. FlashType and UpdateMask belong to the board, so rows with the
// same key must repeat the same two values.
struct SlotCase {
    uint32_t Key;
    uint32_t FlashType;
    uint32_t UpdateMask;
    int Slot;
    // 0 is a real index, as for SLOT_UBOOT of key 8, and also what the rows without a device
    // expect. DevPath is what tells whether the slot is there.
    uint32_t ImageIndex;
    const char* DevPath;  // nullptr: the board has no device in that slot
};

// A few slots of every board, read off the board tables by hand.
const SlotCase kSlotCases[] = {
    {0, FLASH_NAND, 0xff, SLOT_ACTIVEX, 5, "/dev/mtd6"},
    {0, FLASH_NAND, 0xff, SLOT_CUSTOM, 9, "/dev/mtd7"},
    {0, FLASH_NAND, 0xff, SLOT_SLAVE_UBOOT, 0, nullptr},
    {1, FLASH_NAND, 0x1f, SLOT_CUSTOM, 9, "/dev/mtd6"},
    {1, FLASH_NAND, 0x1f, SLOT_ACTIVEX, 0, nullptr},
    {2, FLASH_NAND, 0x1f, SLOT_ACTIVEX, 5, "/dev/mtd6"},
    {2, FLASH_NAND, 0x1f, SLOT_CUSTOM, 9, "/dev/mtd7"},
    {3, FLASH_NOR, 0x7ff, SLOT_SLAVE_PROGRAM, 13, "/dev/mtd11"},
    {3, FLASH_NOR, 0x7ff, SLOT_LOGO_NON, 7, "/dev/mtd2"},
    {4, FLASH_NOR, 0xff, SLOT_ACTIVEX, 5, "/dev/mtd7"},
    {4, FLASH_NOR, 0xff, SLOT_LOGO_NON, 7, "/dev/mtd2"},
    {5, FLASH_NOR, 0x107f, SLOT_PARTTABLE, 0, "/dev/parttable"},
    {5, FLASH_NOR, 0x107f, SLOT_UBOOT, 1, "/dev/sda1"},
    {5, FLASH_NOR, 0x107f, SLOT_ENV, 10, "/dev/bootlogo_zh"},
    {5, FLASH_NOR, 0x107f, SLOT_PROGRAM, 4, "/dev/sda8"},
    {5, FLASH_NOR, 0x107f, SLOT_SLAVE_KERNEL, 14, "/dev/sda5"},
    {5, FLASH_NOR, 0x107f, SLOT_SPARE, 0, nullptr},
    {6, FLASH_NAND, 0x8ff, SLOT_ENV, 0, nullptr},
    {6, FLASH_NAND, 0x8ff, SLOT_TVCONFIG, 14, "/dev/mtd9"},
    {7, FLASH_NAND, 0x27ff, SLOT_PARTTABLE, 0, nullptr},
    {7, FLASH_NAND, 0x27ff, SLOT_CONFIG, 2, "/dev/mtd3"},
    {7, FLASH_NAND, 0x27ff, SLOT_SPARE, 0, nullptr},
    {7, FLASH_NAND, 0x27ff, SLOT_CUSTOM, 9, "/dev/mtd8"},
    {7, FLASH_NAND, 0x27ff, SLOT_LOGO_NON, 7, "/dev/mtd2"},
    {7, FLASH_NAND, 0x27ff, SLOT_SLAVE_KERNEL, 12, "/dev/mtd10"},
    {7, FLASH_NAND, 0x27ff, SLOT_TVCONFIG, 0, nullptr},
    {8, FLASH_NAND, 0x20ff, SLOT_UBOOT, 0, "/dev/mtd1"},
    {8, FLASH_NAND, 0x20ff, SLOT_CUSTOM, 9, "/dev/mtd7"},
    {9, FLASH_NAND, 0xdf, SLOT_ENV, 0, nullptr},
    {9, FLASH_NAND, 0xdf, SLOT_CUSTOM, 9, "/dev/mtd7"},
    {10, FLASH_NOR, 0x107f, SLOT_SPARE, 15, "/dev/sda9"},
    {10, FLASH_NOR, 0x107f, SLOT_ENV, 10, "/dev/bootlogo_zh"},
    {10, FLASH_NOR, 0x107f, SLOT_SLAVE_KERNEL, 14, "/dev/sda5"},
    {11, FLASH_EMMC, 0xff, SLOT_UBOOT, 0, "/dev/mmcblk0p1"},
    {11, FLASH_EMMC, 0xff, SLOT_CUSTOM, 9, "/dev/mmcblk0p12"},
    {11, FLASH_EMMC, 0xff, SLOT_LOGO_EN, 6, "/dev/mmcblk0p4"},
};

TEST(BoardTable, SlotsOfEveryBoard) {
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE("key " + std::to_string(c.Key) + " slot " + std::to_string(c.Slot));
        const BOARD_LAYOUT_S* board = Board(c.Key);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->FlashType, c.FlashType);
        EXPECT_EQ(board->UpdateMask, c.UpdateMask);
        EXPECT_EQ(board->Slots[c.Slot].ImageIndex, c.ImageIndex);
        if (c.DevPath == nullptr) {
            // The pointer itself must be null; an empty path would not count as a missing device.
            EXPECT_EQ(board->Slots[c.Slot].DevPath, nullptr);
        } else {
            EXPECT_STREQ(board->Slots[c.Slot].DevPath, c.DevPath);
        }
    }
}

// Compares the slots only. The rest may differ: key 3 is NOR with mask 0x7ff, while its base, key
// 7, is NAND with 0x27ff.
TEST(BoardTable, BoardsDescribedAsAnotherCarryAllItsSlots) {
    struct Derived {
        uint32_t Key;
        uint32_t Base;
        int ExtraSlot;  // the one slot the derived board adds, or -1
    };
    for (const Derived& d :
         {Derived{2, 0, -1}, Derived{8, 0, -1}, Derived{3, 7, -1}, Derived{10, 5, SLOT_SPARE}}) {
        const BOARD_LAYOUT_S* board = Board(d.Key);
        const BOARD_LAYOUT_S* base = Board(d.Base);
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            // Key 10 has /dev/sda9 in SLOT_SPARE where key 5 has no device, so this slot cannot
            // match. kSlotCases checks it for both keys.
            if (slot == d.ExtraSlot) {
                continue;
            }
            SCOPED_TRACE("key " + std::to_string(d.Key) + " slot " + std::to_string(slot));
            EXPECT_EQ(board->Slots[slot].ImageIndex, base->Slots[slot].ImageIndex);
            // Compared before the paths, because the condition below skips the text when either
            // pointer is null and would let a slot missing on one side pass.
            EXPECT_EQ(board->Slots[slot].DevPath == nullptr, base->Slots[slot].DevPath == nullptr);
            if (board->Slots[slot].DevPath != nullptr && base->Slots[slot].DevPath != nullptr) {
                EXPECT_STREQ(board->Slots[slot].DevPath, base->Slots[slot].DevPath);
            }
        }
    }
}

// One expected partition entry. A size of 0 does not mean the entry is absent, as the chip row of
// key 5 shows; a listed entry is known by its name.
struct PartCase {
    uint32_t Key;
    int Role;
    const char* Name;
    // Offset and Size need 64 bits: the chip of key 13 has a size of 0x200000000, which 32 bits
    // cannot hold.
    uint64_t Offset;
    uint64_t Size;
    uint32_t Flag;
};

// A few entries of every table, read off the partition tables by hand.
const PartCase kPartCases[] = {
    {0, PART_ACTIVEX, "ActiveX", 0x7b00000, 0x500000, 1},
    {0, PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x1c0000, 0x40000, 0},
    {1, PART_PROGRAM, "program", 0x1400000, 0x5f80000, 1},
    {1, PART_ERASECNT, "erasecnt", 0x7380000, 0x20000, 1},
    {2, PART_KERNEL, "kernel", 0xb0000, 0x1b0000, 1},
    {2, PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x4b000, 0x5000, 0},
    {3, PART_PROGRAM_SLAVE, "program_slave", 0x1a00000, 0x600000, 1},
    {3, PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x80000, 0x10000, 1},
    {4, PART_PROGRAM, "program", 0x200000, 0x600000, 1},
    {5, PART_CHIP, "ssd_or_emmc", 0x0, 0x0, 1},
    {5, PART_UBOOT, "boot", 0x100000, 0x4000000, 1},
    {5, PART_CONFIG, "cfg", 0x1c300000, 0x40000000, 1},
    {5, PART_PROGRAM, "program", 0x80000000, 0x40000000, 1},
    {5, PART_CUSTOM, "custom", 0x5c600000, 0x100000, 0},
    {5, PART_KERNEL_SLAVE, "kernel_slave", 0xc300000, 0x8000000, 1},
    {6, PART_CHIP, "chip", 0x1c0000, 0x7e40000, 1},
    {6, PART_FENV, "fenv", 0x640000, 0x200000, 1},
    {6, PART_TVCONFIG, "tvconfig", 0x6980000, 0xa00000, 1},
    {7, PART_CONFIG, "config", 0x2c0000, 0xa00000, 1},
    {7, PART_PROGRAM, "program", 0x14c0000, 0x55e0000, 1},
    {7, PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x240000, 0x80000, 0},
    {7, PART_ERASECNT, "erasecnt", 0x6aa0000, 0x20000, 1},
    {8, PART_ACTIVEX, "ActiveX", 0x1540000, 0x7e0000, 1},
    {8, PART_FENV, "fenv", 0xc0000, 0x80000, 1},
    {9, PART_ERASECNT, "erasecnt", 0x2040000, 0x40000, 1},
    {9, PART_PANIC, "panic", 0x1f40000, 0x100000, 1},
    {9, PART_UBOOTBAK, "ubootbak", 0x380000, 0xc0000, 1},
    {10, PART_CHIP, "ssd", 0x0, 0x0, 1},
    {10, PART_KERNEL, "kernel", 0x4200000, 0x10000000, 1},
    {10, PART_DATABASE, "database", 0xc0000000, 0x0, 1},
    // Key 11: the changed rows, and rows that stay as on key 7.
    {11, PART_CHIP, "chip", 0x0, 0x10000000, 1},
    {11, PART_PROGRAM, "program", 0x14c0000, 0xd5e0000, 1},
    {11, PART_PROGRAM_SLAVE, "program_slave", 0xf7c0000, 0x840000, 1},
    {11, PART_ERASECNT, "erasecnt", 0xeaa0000, 0x20000, 1},
    {11, PART_KERNEL, "kernel", 0xcc0000, 0x800000, 1},
    {11, PART_CONFIG, "config", 0x2c0000, 0xa00000, 1},
    {11, PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x140000, 0x80000, 0},
    {12, PART_PROGRAM, "program", 0x2300000, 0xdc00000, 1},
    {12, PART_PANIC, "panic", 0xff00000, 0x100000, 1},
    {13, PART_CHIP, "chip", 0x0, 0x200000000, 1},
    {13, PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x2200000, 0x200000, 1},
    {13, PART_DATABASE, "database", 0x38c00000, 0x36aa00000, 1},
};

TEST(PartitionTable, EntriesOfEveryTable) {
    for (const PartCase& c : kPartCases) {
        SCOPED_TRACE("key " + std::to_string(c.Key) + " entry " + std::to_string(c.Role));
        const PART_INFO_S* table = Table(c.Key);
        ASSERT_NE(table, nullptr);
        // The role is used directly as the index, so an entry's place in its table matters as much
        // as its contents.
        const PART_INFO_S& entry = table[c.Role];
        EXPECT_STREQ(entry.PartName, c.Name);
        EXPECT_EQ(entry.PartOffset, c.Offset);
        EXPECT_EQ(entry.PartSize, c.Size);
        EXPECT_EQ(entry.PartFlag, c.Flag);
    }
}

TEST(PartitionTable, ListedEntriesCarryTheEraseSizeAndTheRestAreZero) {
    // One erase size per table. A key left out of this map is not checked by the loop, so a new
    // table needs a line here.
    const std::map<uint32_t, uint32_t> kEraseSize = {
        {0, 0x20000},  {1, 0x20000},  {2, 0x10000},  {3, 0x10000},  {4, 0x10000},
        {5, 0x20000},  {6, 0x20000},  {7, 0x20000},  {8, 0x20000},  {9, 0x20000},
        {10, 0x20000}, {11, 0x20000}, {12, 0x20000}, {13, 0x80000},
    };
    for (const auto& [key, eraseSize] : kEraseSize) {
        const PART_INFO_S* table = Table(key);
        ASSERT_NE(table, nullptr);
        for (int role = 0; role < PART_TABLE_ENTRIES; ++role) {
            SCOPED_TRACE("key " + std::to_string(key) + " entry " + std::to_string(role));
            // An empty name marks a role the table does not have. The record must then be zero
            // throughout, so that no offset or size is left without a name.
            if (table[role].PartName[0] == '\0') {
                EXPECT_TRUE(IsAllZero(table[role]));
            } else {
                EXPECT_EQ(table[role].EraseSize, eraseSize);
            }
        }
    }
    // Absent roles, by name: nothing listed there, so nothing may leak in.
    const struct {
        uint32_t Key;
        int Role;
    } kAbsent[] = {{7, PART_FENV},      {7, PART_TVCONFIG},   {7, PART_DATABASE}, {4, PART_ACTIVEX},
                   {4, PART_ERASECNT},  {2, PART_ERASECNT},   {11, PART_FENV},    {9, PART_ACTIVEX},
                   {13, PART_ERASECNT}, {5, PART_UBOOT_SLAVE}};
    // The loop above accepts any named entry with the right erase size, so a row wrongly carried
    // over from another table would pass it. These roles must be empty whatever their names say.
    for (const auto& a : kAbsent) {
        EXPECT_TRUE(IsAllZero(Table(a.Key)[a.Role])) << a.Key << "/" << a.Role;
    }
}

// Puts the build's board into ActiveLayout for each test and restores the former pointer, so that
// other tests do not see the change.
class ActiveLayoutDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before anything can fail or skip. googletest calls TearDown() in those cases too,
        // and it would otherwise restore null.
        saved_ = ActiveLayout;
        ASSERT_EQ(UPDATE_GetBoardLayout(&ActiveLayout), 0);
        if (BOARD_LAYOUT_KEY_VALUE != 7) {
            GTEST_SKIP() << "device paths below belong to key 7";
        }
    }
    void TearDown() override { ActiveLayout = saved_; }

  private:
    const BOARD_LAYOUT_S* saved_ = nullptr;
};

TEST_F(ActiveLayoutDevices, PathMatchesOnlyItsSlotAsWholeText) {
    // The rows try a path that is a prefix of the right one, one with a trailing space, another
    // slot's device, an empty and a null path, and the slot numbers just outside the range, -1 and
    // SLOT_COUNT. /dev/mtd1 against /dev/mtd11 catches a comparison that stops at the shorter
    // text.
    const struct {
        const char* Device;
        int Slot;
        bool Expected;
    } kCases[] = {
        {"/dev/mtd5", SLOT_PROGRAM, true},        {"/dev/mtd3", SLOT_CONFIG, true},
        {"/dev/mtd2", SLOT_LOGO_EN, true},        {"/dev/mtd11", SLOT_SLAVE_PROGRAM, true},
        {"/dev/mtd1", SLOT_SLAVE_PROGRAM, false},  // a prefix of the slot's path
        {"/dev/mtd5 ", SLOT_PROGRAM, false},      {"/dev/mtd", SLOT_PROGRAM, false},
        {"/dev/mtd4", SLOT_PROGRAM, false},       {"", SLOT_PROGRAM, false},
        {nullptr, SLOT_PROGRAM, false},           {"/dev/mtd5", -1, false},
        {"/dev/mtd5", SLOT_COUNT, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(UPDATE_IsSlotDevice(c.Device, c.Slot), c.Expected)
            << (c.Device != nullptr ? c.Device : "(null)") << " slot " << c.Slot;
    }
}

TEST_F(ActiveLayoutDevices, SlotsWithoutDeviceMatchNothing) {
    // These slots have a null DevPath on key 7, so the empty string must not be taken as equal to
    // it. /dev/mtd9 is the SLOT_TVCONFIG device of key 6 and must not match on this board.
    for (int slot : {SLOT_PARTTABLE, SLOT_SPARE, SLOT_TVCONFIG}) {
        for (const char* device : {"", "/dev/mtd0", "/dev/mtd9", "/dev/mtd12"}) {
            EXPECT_FALSE(UPDATE_IsSlotDevice(device, slot)) << device << " slot " << slot;
        }
    }
}

// Uses no fixture, because the pointer has to be null, and so saves and restores it here. The
// expectation does not end the test on failure, so the restore is always reached.
TEST(ActiveLayoutUnset, NoLayoutMatchesNothing) {
    const BOARD_LAYOUT_S* saved = ActiveLayout;
    ActiveLayout = nullptr;
    // The same pair matches on key 7, as the cases above show, so here the answer must come from
    // the missing layout.
    EXPECT_FALSE(UPDATE_IsSlotDevice("/dev/mtd5", SLOT_PROGRAM));
    ActiveLayout = saved;
}

}  // namespace
