// The flash layouts of the recorder family, as constant data. Each table lists its
// rows role by role; a board or table described as another one with changes starts
// from that one's rows, so shared rows are written once.
#include "flash/layout_tables.h"

#include <array>
#include <cstddef>
#include <span>

namespace {

using PartTable = std::array<PART_INFO_S, PART_TABLE_ENTRIES>;

// PartFlag: 1 for ordinary partitions, 0 for the logo regions (and custom on disks).
constexpr uint32_t kOrdinary = 1;
constexpr uint32_t kSpecial = 0;

// One line of a partition table before it is placed. The role picks the entry, so rows may stand
// in any order. A row with four values takes kOrdinary as its Flag, so a kSpecial region has to
// say so in the fifth.
struct PartRow {
    PartRoles Role;
    const char* Name;
    uint64_t Offset;
    uint64_t Size;
    uint32_t Flag = kOrdinary;
};

// Fills the listed roles of `base`; every listed entry carries the table's erase size,
// unlisted roles stay as they were (all zero: absent).
constexpr PartTable MakeTable(uint32_t eraseSize, std::span<const PartRow> rows,
                              PartTable base = {}) {
    for (const PartRow& row : rows) {
        // Starting from a zeroed entry replaces everything a base table had under this role, the
        // end of a longer old name included.
        PART_INFO_S entry{};
        // Copies at most 15 characters, so the sixteenth byte stays 0 and ends the name.
        // "bootlogo_non.gz" has exactly 15 and just fits; a longer name would be cut without an
        // error.
        for (std::size_t i = 0; row.Name[i] != '\0' && i + 1 < sizeof entry.PartName; ++i) {
            entry.PartName[i] = row.Name[i];
        }
        entry.PartOffset = row.Offset;
        entry.PartSize = row.Size;
        entry.EraseSize = eraseSize;
        entry.PartFlag = row.Flag;
        base[row.Role] = entry;
    }
    return base;
}

// ImageIndex counts in the package, not in Slots: SLOT_CONFIG is 3, yet its image is number 2 in
// the lists below.
struct SlotRow {
    SlotRoles Slot;
    uint32_t ImageIndex;
    const char* DevPath;
};

// Builds a board record on a copy of base. Flash type, mask and table are always replaced, while
// slots change only where a row names them, so an empty list inherits them all. Slots that neither
// side fills keep ImageIndex 0 and a null DevPath; since 0 is also a real image number, absence
// shows only in DevPath.
constexpr BOARD_LAYOUT_S MakeBoard(uint32_t flashType, uint32_t updateMask,
                                   std::span<const SlotRow> slots, const PartTable& table,
                                   BOARD_LAYOUT_S base = {}) {
    base.FlashType = flashType;
    base.UpdateMask = updateMask;
    for (const SlotRow& row : slots) {
        base.Slots[row.Slot] = PART_SLOT_S{row.ImageIndex, row.DevPath};
    }
    // Stores a pointer, not a copy, so table has to be an object with static storage, as the kPart
    // tables are.
    base.PartTable = table.data();
    return base;
}

// ---- Board slots ---------------------------------------------------------------------

constexpr SlotRow kSlots0[] = {
    {SLOT_UBOOT, 0, "/dev/mtd1"},  {SLOT_ENV, 1, "/dev/mtd2"},     {SLOT_CONFIG, 2, "/dev/mtd3"},
    {SLOT_KERNEL, 3, "/dev/mtd4"}, {SLOT_PROGRAM, 4, "/dev/mtd5"}, {SLOT_ACTIVEX, 5, "/dev/mtd6"},
    {SLOT_CUSTOM, 9, "/dev/mtd7"},
};

// Custom takes mtd6 here, which is ActiveX in kSlots0. The same path can mean different partitions
// on different boards, so a device has to be matched against the active layout, not a fixed name.
constexpr SlotRow kSlots1[] = {
    {SLOT_UBOOT, 0, "/dev/mtd1"},  {SLOT_ENV, 1, "/dev/mtd2"},     {SLOT_CONFIG, 2, "/dev/mtd3"},
    {SLOT_KERNEL, 3, "/dev/mtd4"}, {SLOT_PROGRAM, 4, "/dev/mtd5"}, {SLOT_CUSTOM, 9, "/dev/mtd6"},
};

// Both logo slots name env's device, and SLOT_LOGO_EN also its image, number 1.
// UPDATE_IsSlotDevice is therefore true for "/dev/mtd2" with SLOT_ENV, SLOT_LOGO_EN and
// SLOT_LOGO_NON alike.
constexpr SlotRow kSlots4[] = {
    {SLOT_UBOOT, 0, "/dev/mtd1"},  {SLOT_ENV, 1, "/dev/mtd2"},     {SLOT_CONFIG, 2, "/dev/mtd3"},
    {SLOT_KERNEL, 3, "/dev/mtd4"}, {SLOT_PROGRAM, 4, "/dev/mtd5"}, {SLOT_ACTIVEX, 5, "/dev/mtd7"},
    {SLOT_CUSTOM, 9, "/dev/mtd8"}, {SLOT_LOGO_EN, 1, "/dev/mtd2"}, {SLOT_LOGO_NON, 7, "/dev/mtd2"},
};

// Disk layout: slot 2 holds the Chinese logo device here, slot 0 the partition table.
constexpr SlotRow kSlots5[] = {
    {SLOT_PARTTABLE, 0, "/dev/parttable"},   {SLOT_UBOOT, 1, "/dev/sda1"},
    {SLOT_ENV, 10, "/dev/bootlogo_zh"},      {SLOT_CONFIG, 2, "/dev/sda7"},
    {SLOT_KERNEL, 3, "/dev/sda3"},           {SLOT_PROGRAM, 4, "/dev/sda8"},
    {SLOT_ACTIVEX, 5, "/dev/sda6"},          {SLOT_LOGO_EN, 6, "/dev/bootlogo_en"},
    {SLOT_LOGO_NON, 7, "/dev/bootlogo_non"}, {SLOT_SLAVE_KERNEL, 14, "/dev/sda5"},
};

// SLOT_ENV is left out, so its DevPath is null and /dev/mtd2 matches no slot. Of the slot lists,
// only this one fills SLOT_TVCONFIG.
constexpr SlotRow kSlots6[] = {
    {SLOT_UBOOT, 0, "/dev/mtd1"},     {SLOT_CONFIG, 2, "/dev/mtd3"},  {SLOT_KERNEL, 3, "/dev/mtd4"},
    {SLOT_PROGRAM, 4, "/dev/mtd5"},   {SLOT_ACTIVEX, 5, "/dev/mtd6"}, {SLOT_CUSTOM, 9, "/dev/mtd7"},
    {SLOT_TVCONFIG, 14, "/dev/mtd9"},
};

// The slave images use 11 to 13 both as slot and as image number. Board 3 inherits this list, so a
// change here moves its devices too.
constexpr SlotRow kSlots7[] = {
    {SLOT_UBOOT, 0, "/dev/mtd1"},          {SLOT_ENV, 1, "/dev/mtd2"},
    {SLOT_CONFIG, 2, "/dev/mtd3"},         {SLOT_KERNEL, 3, "/dev/mtd4"},
    {SLOT_PROGRAM, 4, "/dev/mtd5"},        {SLOT_ACTIVEX, 5, "/dev/mtd6"},
    {SLOT_CUSTOM, 9, "/dev/mtd8"},         {SLOT_LOGO_EN, 1, "/dev/mtd2"},
    {SLOT_LOGO_NON, 7, "/dev/mtd2"},       {SLOT_SLAVE_UBOOT, 11, "/dev/mtd9"},
    {SLOT_SLAVE_KERNEL, 12, "/dev/mtd10"}, {SLOT_SLAVE_PROGRAM, 13, "/dev/mtd11"},
};

constexpr SlotRow kSlots9[] = {
    {SLOT_UBOOT, 0, "/dev/mtd1"},   {SLOT_CONFIG, 2, "/dev/mtd3"}, {SLOT_KERNEL, 3, "/dev/mtd4"},
    {SLOT_PROGRAM, 4, "/dev/mtd5"}, {SLOT_CUSTOM, 9, "/dev/mtd7"},
};

// Laid over the slots of board 5, which leaves SLOT_SPARE empty, so this adds a device and
// replaces none.
constexpr SlotRow kSlots10Extra[] = {
    {SLOT_SPARE, 15, "/dev/sda9"},
};

// Partition numbers do not follow image numbers: image 1 is on p3, image 2 on p6. Each logo has
// its own device here, unlike in kSlots4 and kSlots7.
constexpr SlotRow kSlots11[] = {
    {SLOT_UBOOT, 0, "/dev/mmcblk0p1"},    {SLOT_ENV, 1, "/dev/mmcblk0p3"},
    {SLOT_CONFIG, 2, "/dev/mmcblk0p6"},   {SLOT_KERNEL, 3, "/dev/mmcblk0p7"},
    {SLOT_PROGRAM, 4, "/dev/mmcblk0p8"},  {SLOT_ACTIVEX, 5, "/dev/mmcblk0p9"},
    {SLOT_CUSTOM, 9, "/dev/mmcblk0p12"},  {SLOT_LOGO_EN, 6, "/dev/mmcblk0p4"},
    {SLOT_LOGO_NON, 7, "/dev/mmcblk0p5"},
};

// ---- Partition tables ----------------------------------------------------------------

constexpr PartRow kRows0[] = {
    {PART_CHIP, "chip", 0x0, 0x8000000},
    {PART_UBOOT, "uboot", 0x0, 0xc0000},
    {PART_ENV, "env", 0xc0000, 0x80000},
    {PART_CONFIG, "config", 0x200000, 0x800000},
    {PART_KERNEL, "kernel", 0xa00000, 0x800000},
    {PART_PROGRAM, "program", 0x1200000, 0x6880000},
    {PART_ACTIVEX, "ActiveX", 0x7b00000, 0x500000},
    {PART_BACKENV, "backenv", 0x7aa0000, 0x20000},
    {PART_CUSTOM, "custom", 0x7ac0000, 0x40000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x1c0000, 0x40000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x180000, 0x40000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x140000, 0x40000, kSpecial},
    {PART_ERASECNT, "erasecnt", 0x7a80000, 0x20000},
};

// Regions follow one another without a gap up to 128 MiB, so one can grow only at another's cost.
// Against kRows0, config gains 0x200000 and ActiveX 0x700000, and program gives up the sum:
// 0x6880000 - 0x900000 = 0x5f80000.
constexpr PartRow kRows1[] = {
    {PART_CHIP, "chip", 0x0, 0x8000000},
    {PART_UBOOT, "uboot", 0x0, 0xc0000},
    {PART_ENV, "env", 0xc0000, 0x80000},
    {PART_CONFIG, "config", 0x200000, 0xa00000},
    {PART_KERNEL, "kernel", 0xc00000, 0x800000},
    {PART_PROGRAM, "program", 0x1400000, 0x5f80000},
    {PART_ACTIVEX, "ActiveX", 0x7400000, 0xc00000},
    {PART_BACKENV, "backenv", 0x73a0000, 0x20000},
    {PART_CUSTOM, "custom", 0x73c0000, 0x40000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x1c0000, 0x40000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x180000, 0x40000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x140000, 0x40000, kSpecial},
    {PART_ERASECNT, "erasecnt", 0x7380000, 0x20000},
};

// A 16 MiB chip. The three logos lie inside env, which runs from 0x40000 to 0x50000: they start at
// 0x41000 and leave its first 0x1000 bytes clear. All of this is one 0x10000 erase block, so
// erasing env erases the logos too.
constexpr PartRow kRows2[] = {
    {PART_CHIP, "chip", 0x0, 0x1000000},
    {PART_UBOOT, "uboot", 0x0, 0x40000},
    {PART_ENV, "env", 0x40000, 0x10000},
    {PART_CONFIG, "config", 0x50000, 0x60000},
    {PART_KERNEL, "kernel", 0xb0000, 0x1b0000},
    {PART_PROGRAM, "program", 0x260000, 0xc80000},
    {PART_ACTIVEX, "ActiveX", 0xf00000, 0x100000},
    {PART_BACKENV, "backenv", 0xee0000, 0x10000},
    {PART_CUSTOM, "custom", 0xef0000, 0x10000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x41000, 0x5000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x46000, 0x5000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x4b000, 0x5000, kSpecial},
};

// A 32 MiB chip with the slave regions at its end: 0x1a00000 + 0x600000 = 0x2000000. Each logo has
// a 64 KiB erase block of its own after env, so it can be erased alone. The logo rows give no
// fifth value and so carry kOrdinary.
constexpr PartRow kRows3[] = {
    {PART_CHIP, "chip", 0x0, 0x2000000},
    {PART_UBOOT, "uboot", 0x0, 0x60000},
    {PART_ENV, "env", 0x60000, 0x10000},
    {PART_CONFIG, "config", 0xa0000, 0x1d0000},
    {PART_KERNEL, "kernel", 0x270000, 0x300000},
    {PART_PROGRAM, "program", 0x570000, 0xf50000},
    {PART_ACTIVEX, "ActiveX", 0x14e0000, 0x200000},
    {PART_BACKENV, "backenv", 0x14c0000, 0x10000},
    {PART_CUSTOM, "custom", 0x14d0000, 0x10000},
    {PART_UBOOT_SLAVE, "uboot_slave", 0x16e0000, 0x20000},
    {PART_KERNEL_SLAVE, "kernel_slave", 0x1700000, 0x300000},
    {PART_PROGRAM_SLAVE, "program_slave", 0x1a00000, 0x600000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x70000, 0x10000},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x80000, 0x10000},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x90000, 0x10000},
};

// An 8 MiB chip whose program region runs to the end, 0x200000 + 0x600000 = 0x800000. The logos
// sit inside env's single erase block, as in kRows2.
constexpr PartRow kRows4[] = {
    {PART_CHIP, "chip", 0x0, 0x800000},
    {PART_UBOOT, "uboot", 0x0, 0x40000},
    {PART_ENV, "env", 0x40000, 0x10000},
    {PART_CONFIG, "config", 0x50000, 0x60000},
    {PART_KERNEL, "kernel", 0xb0000, 0x150000},
    {PART_PROGRAM, "program", 0x200000, 0x600000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x41000, 0x5000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x46000, 0x5000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x4b000, 0x5000, kSpecial},
};

// A disk, whose size the table leaves at 0; the row still counts as present because its name and
// erase size are set. Regions do not follow role order on the disk: kernel_slave and ActiveX come
// before cfg. Custom ends at 0x5c700000 and program starts at 2 GiB, which leaves a gap between
// them.
constexpr PartRow kRows5[] = {
    {PART_CHIP, "ssd_or_emmc", 0x0, 0x0},
    {PART_UBOOT, "boot", 0x100000, 0x4000000},
    {PART_ENV, "env", 0x4100000, 0x100000},
    {PART_CONFIG, "cfg", 0x1c300000, 0x40000000},
    {PART_KERNEL, "kernel", 0x4200000, 0x8000000},
    {PART_PROGRAM, "program", 0x80000000, 0x40000000},
    {PART_ACTIVEX, "ActiveX", 0x14300000, 0x8000000},
    {PART_BACKENV, "backenv", 0xc200000, 0x100000},
    {PART_CUSTOM, "custom", 0x5c600000, 0x100000, kSpecial},
    {PART_KERNEL_SLAVE, "kernel_slave", 0xc300000, 0x8000000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x5c400000, 0x100000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x5c300000, 0x100000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x5c500000, 0x100000, kSpecial},
};

// The chip row starts at 0x1c0000, not 0, and its size counts from there: 0x1c0000 + 0x7e40000 =
// 0x8000000. The other offsets count from the start of the flash, so the chip row's offset must
// not be added to them.
constexpr PartRow kRows6[] = {
    {PART_CHIP, "chip", 0x1c0000, 0x7e40000},
    {PART_UBOOT, "uboot", 0x1c0000, 0x480000},
    {PART_ENV, "env", 0x840000, 0x80000},
    {PART_CONFIG, "config", 0xa40000, 0x800000},
    {PART_KERNEL, "kernel", 0x1240000, 0x1200000},
    {PART_PROGRAM, "program", 0x2440000, 0x4500000},
    {PART_ACTIVEX, "ActiveX", 0x7400000, 0xc00000},
    {PART_BACKENV, "backenv", 0x6960000, 0x20000},
    {PART_CUSTOM, "custom", 0x7380000, 0x80000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x9c0000, 0x80000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x940000, 0x80000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x8c0000, 0x80000, kSpecial},
    {PART_FENV, "fenv", 0x640000, 0x200000},
    {PART_TVCONFIG, "tvconfig", 0x6980000, 0xa00000},
    {PART_ERASECNT, "erasecnt", 0x6940000, 0x20000},
};

// The shipped board's table.
constexpr PartRow kRows7[] = {
    {PART_CHIP, "chip", 0x0, 0x8000000},
    {PART_UBOOT, "uboot", 0x0, 0xc0000},
    {PART_ENV, "env", 0xc0000, 0x80000},
    {PART_CONFIG, "config", 0x2c0000, 0xa00000},
    {PART_KERNEL, "kernel", 0xcc0000, 0x800000},
    {PART_PROGRAM, "program", 0x14c0000, 0x55e0000},
    {PART_ACTIVEX, "ActiveX", 0x6ac0000, 0x800000},
    {PART_BACKENV, "backenv", 0x72c0000, 0x80000},
    {PART_CUSTOM, "custom", 0x7340000, 0x100000},
    {PART_UBOOT_SLAVE, "uboot_slave", 0x7440000, 0x80000},
    {PART_KERNEL_SLAVE, "kernel_slave", 0x74c0000, 0x300000},
    {PART_PROGRAM_SLAVE, "program_slave", 0x77c0000, 0x840000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x140000, 0x80000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x1c0000, 0x80000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x240000, 0x80000, kSpecial},
    {PART_ERASECNT, "erasecnt", 0x6aa0000, 0x20000},
};

// Program comes last here, 0x1ec0000 + 0x6140000 = 0x8000000, so it could take up a larger flash
// without moving another region.
constexpr PartRow kRows8[] = {
    {PART_CHIP, "chip", 0x0, 0x8000000},
    {PART_UBOOT, "uboot", 0x0, 0xc0000},
    {PART_ENV, "env", 0x140000, 0x80000},
    {PART_CONFIG, "config", 0x340000, 0xa00000},
    {PART_KERNEL, "kernel", 0xd40000, 0x800000},
    {PART_PROGRAM, "program", 0x1ec0000, 0x6140000},
    {PART_ACTIVEX, "ActiveX", 0x1540000, 0x7e0000},
    {PART_BACKENV, "backenv", 0x1d40000, 0x80000},
    {PART_CUSTOM, "custom", 0x1dc0000, 0x100000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x1c0000, 0x80000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x240000, 0x80000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x2c0000, 0x80000, kSpecial},
    {PART_FENV, "fenv", 0xc0000, 0x80000},
    {PART_ERASECNT, "erasecnt", 0x1d20000, 0x20000},
};

// The chip row starts at 0x2c0000, where uboot does. ubootbak follows uboot directly and has the
// same size, so a larger uboot would have to move it.
constexpr PartRow kRows9[] = {
    {PART_CHIP, "chip", 0x2c0000, 0x7d40000},
    {PART_UBOOT, "uboot", 0x2c0000, 0xc0000},
    {PART_ENV, "env", 0x4c0000, 0x80000},
    {PART_CONFIG, "config", 0x6c0000, 0x1000000},
    {PART_KERNEL, "kernel", 0x16c0000, 0x800000},
    {PART_PROGRAM, "program", 0x2180000, 0x5e80000},
    {PART_BACKENV, "backenv", 0x1ec0000, 0x80000},
    {PART_CUSTOM, "custom", 0x2080000, 0x100000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x640000, 0x80000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x5c0000, 0x80000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x540000, 0x80000, kSpecial},
    {PART_FENV, "fenv", 0x440000, 0x80000},
    {PART_ERASECNT, "erasecnt", 0x2040000, 0x40000},
    {PART_PANIC, "panic", 0x1f40000, 0x100000},
    {PART_UBOOTBAK, "ubootbak", 0x380000, 0xc0000},
};

// kRows5 with both kernels doubled to 256 MiB. kernel_slave therefore starts 0x8000000 later, and
// the regions from ActiveX to custom 0x10000000 later: cfg moves from 0x1c300000 to 0x2c300000.
// Program stays at 2 GiB because the gap before it shrinks. database begins where program ends,
// and its size of 0 does not mean it is absent.
constexpr PartRow kRows10[] = {
    {PART_CHIP, "ssd", 0x0, 0x0},
    {PART_UBOOT, "boot", 0x100000, 0x4000000},
    {PART_ENV, "env", 0x4100000, 0x100000},
    {PART_CONFIG, "cfg", 0x2c300000, 0x40000000},
    {PART_KERNEL, "kernel", 0x4200000, 0x10000000},
    {PART_PROGRAM, "program", 0x80000000, 0x40000000},
    {PART_ACTIVEX, "ActiveX", 0x24300000, 0x8000000},
    {PART_BACKENV, "backenv", 0x14200000, 0x100000},
    {PART_CUSTOM, "custom", 0x6c600000, 0x100000, kSpecial},
    {PART_KERNEL_SLAVE, "kernel_slave", 0x14300000, 0x10000000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x6c400000, 0x100000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x6c300000, 0x100000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x6c500000, 0x100000, kSpecial},
    {PART_DATABASE, "database", 0xc0000000, 0x0},
};

// The shipped board's layout on a 256 MiB flash: program grows, the partitions above it
// move up.
constexpr PartRow kRows11Changes[] = {
    {PART_CHIP, "chip", 0x0, 0x10000000},
    {PART_PROGRAM, "program", 0x14c0000, 0xd5e0000},
    {PART_ACTIVEX, "ActiveX", 0xeac0000, 0x800000},
    {PART_BACKENV, "backenv", 0xf2c0000, 0x80000},
    {PART_CUSTOM, "custom", 0xf340000, 0x100000},
    {PART_UBOOT_SLAVE, "uboot_slave", 0xf440000, 0x80000},
    {PART_KERNEL_SLAVE, "kernel_slave", 0xf4c0000, 0x300000},
    {PART_PROGRAM_SLAVE, "program_slave", 0xf7c0000, 0x840000},
    {PART_ERASECNT, "erasecnt", 0xeaa0000, 0x20000},
};

// A 256 MiB chip with panic in the last 0x100000 bytes: program ends at 0x2300000 + 0xdc00000 =
// 0xff00000, where panic begins.
constexpr PartRow kRows12[] = {
    {PART_CHIP, "chip", 0x0, 0x10000000},
    {PART_UBOOT, "uboot", 0x0, 0x100000},
    {PART_ENV, "env", 0x180000, 0x80000},
    {PART_CONFIG, "config", 0x380000, 0xa00000},
    {PART_KERNEL, "kernel", 0xd80000, 0xc00000},
    {PART_PROGRAM, "program", 0x2300000, 0xdc00000},
    {PART_ACTIVEX, "ActiveX", 0x1980000, 0x7e0000},
    {PART_BACKENV, "backenv", 0x2180000, 0x80000},
    {PART_CUSTOM, "custom", 0x2200000, 0x100000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x200000, 0x80000, kSpecial},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x280000, 0x80000, kSpecial},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x300000, 0x80000, kSpecial},
    {PART_FENV, "fenv", 0x100000, 0x80000},
    {PART_ERASECNT, "erasecnt", 0x2160000, 0x20000},
    {PART_PANIC, "panic", 0xff00000, 0x100000},
};

// An 8 GiB device: offsets and sizes past 4 GiB need the 64-bit fields.
constexpr PartRow kRows13[] = {
    {PART_CHIP, "chip", 0x0, 0x200000000},
    {PART_UBOOT, "uboot", 0x0, 0x2000000},
    {PART_ENV, "env", 0x2000000, 0x200000},
    {PART_CONFIG, "config", 0x2800000, 0x4000000},
    {PART_KERNEL, "kernel", 0x6800000, 0x8000000},
    {PART_PROGRAM, "program", 0xe800000, 0x28000000},
    {PART_ACTIVEX, "ActiveX", 0x36800000, 0x2000000},
    {PART_BACKENV, "backenv", 0x38800000, 0x200000},
    {PART_CUSTOM, "custom", 0x38a00000, 0x200000},
    {PART_BOOTLOGO_ZH, "bootlogo_zh.gz", 0x2200000, 0x200000},
    {PART_BOOTLOGO_EN, "bootlogo_en.gz", 0x2400000, 0x200000},
    {PART_BOOTLOGO_NON, "bootlogo_non.gz", 0x2600000, 0x200000},
    {PART_DATABASE, "database", 0x38c00000, 0x36aa00000},
};

constexpr PartTable kPart7 = MakeTable(0x20000, kRows7);

constexpr PartTable kPart0 = MakeTable(0x20000, kRows0);
constexpr PartTable kPart1 = MakeTable(0x20000, kRows1);
// The 0x10000 erase size of this table and the next two fits how they are cut: env in kRows2
// starts at 0x40000 and config at 0x50000, which one 0x20000 block would hold together.
constexpr PartTable kPart2 = MakeTable(0x10000, kRows2);
constexpr PartTable kPart3 = MakeTable(0x10000, kRows3);
constexpr PartTable kPart4 = MakeTable(0x10000, kRows4);
constexpr PartTable kPart5 = MakeTable(0x20000, kRows5);
constexpr PartTable kPart6 = MakeTable(0x20000, kRows6);
constexpr PartTable kPart8 = MakeTable(0x20000, kRows8);
constexpr PartTable kPart9 = MakeTable(0x20000, kRows9);
constexpr PartTable kPart10 = MakeTable(0x20000, kRows10);
// The flash gains 0x8000000, so program grows from 0x55e0000 to 0xd5e0000 and the regions after it
// shift by the same amount. uboot, env, config, kernel and the logos come from kPart7, so a change
// to those rows in kRows7 changes this table as well.
constexpr PartTable kPart11 = MakeTable(0x20000, kRows11Changes, kPart7);
constexpr PartTable kPart12 = MakeTable(0x20000, kRows12);
constexpr PartTable kPart13 = MakeTable(0x80000, kRows13);

// ---- Board records, each linked to the partition table of its key --------------------

constexpr BOARD_LAYOUT_S kBoard0 = MakeBoard(FLASH_NAND, 0xff, kSlots0, kPart0);
constexpr BOARD_LAYOUT_S kBoard1 = MakeBoard(FLASH_NAND, 0x1f, kSlots1, kPart1);
// Only the slots come from kBoard0. A change to kSlots0 reaches boards 0, 2 and 8.
constexpr BOARD_LAYOUT_S kBoard2 = MakeBoard(FLASH_NAND, 0x1f, {}, kPart2, kBoard0);
constexpr BOARD_LAYOUT_S kBoard4 = MakeBoard(FLASH_NOR, 0xff, kSlots4, kPart4);
constexpr BOARD_LAYOUT_S kBoard5 = MakeBoard(FLASH_NOR, 0x107f, kSlots5, kPart5);
constexpr BOARD_LAYOUT_S kBoard6 = MakeBoard(FLASH_NAND, 0x8ff, kSlots6, kPart6);
constexpr BOARD_LAYOUT_S kBoard7 = MakeBoard(FLASH_NAND, 0x27ff, kSlots7, kPart7);
// Key 3 is key 7 on NOR flash with a smaller mask.
constexpr BOARD_LAYOUT_S kBoard3 = MakeBoard(FLASH_NOR, 0x7ff, {}, kPart3, kBoard7);
constexpr BOARD_LAYOUT_S kBoard8 = MakeBoard(FLASH_NAND, 0x20ff, {}, kPart8, kBoard0);
constexpr BOARD_LAYOUT_S kBoard9 = MakeBoard(FLASH_NAND, 0xdf, kSlots9, kPart9);
constexpr BOARD_LAYOUT_S kBoard10 = MakeBoard(FLASH_NOR, 0x107f, kSlots10Extra, kPart10, kBoard5);
constexpr BOARD_LAYOUT_S kBoard11 = MakeBoard(FLASH_EMMC, 0xff, kSlots11, kPart11);

}  // namespace

// Searched by Key, so position does not matter, but of two equal keys the second would never be
// found. A new board also needs BOARD_LAYOUT_COUNT raised, or the build stops at the extra entry.
const BOARD_INDEX_S kBoardIndex[BOARD_LAYOUT_COUNT] = {
    {0, &kBoard0}, {1, &kBoard1}, {2, &kBoard2}, {3, &kBoard3}, {4, &kBoard4},   {5, &kBoard5},
    {6, &kBoard6}, {7, &kBoard7}, {8, &kBoard8}, {9, &kBoard9}, {10, &kBoard10}, {11, &kBoard11},
};

// Each pointer has to name the same table as the board record of its key, because a selected
// layout brings its own PartTable and this index only confirms that the key has one. Keys 12 and
// 13 have no board record, so UPDATE_SelectBoardLayout returns -1 for them.
const PART_INDEX_S kPartIndex[PART_TABLE_COUNT] = {
    {0, kPart0.data()},   {1, kPart1.data()},   {2, kPart2.data()},   {3, kPart3.data()},
    {4, kPart4.data()},   {5, kPart5.data()},   {6, kPart6.data()},   {7, kPart7.data()},
    {8, kPart8.data()},   {9, kPart9.data()},   {10, kPart10.data()}, {11, kPart11.data()},
    {12, kPart12.data()}, {13, kPart13.data()},
};
