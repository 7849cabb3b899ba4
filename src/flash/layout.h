// Built-in flash layouts of the recorder boards, and the one this build selects.
#pragma once

#include <cstdint>

enum FlashTypes : uint32_t {
    FLASH_NOR = 1,
    FLASH_NAND = 2,
    FLASH_EMMC = 3,
};

// One partition of a flash layout; an all-zero entry is absent.
struct PART_INFO_S {
    char PartName[16];
    uint64_t PartOffset;
    uint64_t PartSize;
    uint32_t EraseSize;
    uint32_t PartFlag;
};

// Partition-table roles (indices into a table of PART_TABLE_ENTRIES entries).
enum PartRoles : int {
    PART_CHIP = 0,
    PART_UBOOT = 1,
    PART_ENV = 2,
    PART_CONFIG = 3,
    PART_KERNEL = 4,
    PART_PROGRAM = 5,
    PART_ACTIVEX = 6,
    PART_BACKENV = 7,
    PART_CUSTOM = 8,
    PART_UBOOT_SLAVE = 9,
    PART_KERNEL_SLAVE = 10,
    PART_PROGRAM_SLAVE = 11,
    PART_BOOTLOGO_ZH = 12,
    PART_BOOTLOGO_EN = 13,
    PART_BOOTLOGO_NON = 14,
    PART_FENV = 15,
    PART_TVCONFIG = 16,
    PART_ERASECNT = 17,
    PART_PANIC = 18,
    PART_UBOOTBAK = 19,
    PART_DATABASE = 20,
    PART_TABLE_ENTRIES = 21,
};

struct PART_SLOT_S {
    uint32_t ImageIndex;  // position of the partition's image in a package's sub-image table
    const char* DevPath;  // nullptr when the board has no such partition
};

enum SlotRoles : int {
    SLOT_PARTTABLE = 0,
    SLOT_UBOOT = 1,
    SLOT_ENV = 2,
    SLOT_CONFIG = 3,
    SLOT_KERNEL = 4,
    SLOT_PROGRAM = 5,
    SLOT_SPARE = 6,
    SLOT_ACTIVEX = 7,
    SLOT_CUSTOM = 8,
    SLOT_LOGO_EN = 9,
    SLOT_LOGO_NON = 10,
    SLOT_SLAVE_UBOOT = 11,
    SLOT_SLAVE_KERNEL = 12,
    SLOT_SLAVE_PROGRAM = 13,
    SLOT_TVCONFIG = 14,
    SLOT_COUNT = 15,
};

struct BOARD_LAYOUT_S {
    uint32_t FlashType;
    uint32_t UpdateMask;
    PART_SLOT_S Slots[SLOT_COUNT];
    const PART_INFO_S* PartTable;  // the table of the same key, linked at compile time
};

struct BOARD_INDEX_S {
    uint32_t Key;
    const BOARD_LAYOUT_S* Layout;
};

struct PART_INDEX_S {
    uint32_t Key;
    const PART_INFO_S* Table;
};

inline constexpr uint32_t BOARD_LAYOUT_COUNT = 12;
inline constexpr uint32_t PART_TABLE_COUNT = 14;

// The build's board key (a build setting, 7 by default).
inline constexpr uint32_t BOARD_LAYOUT_KEY_VALUE = BOARD_LAYOUT_KEY;

// The selected layout; nullptr until UPDATE_GetBoardLayout succeeds.
extern const BOARD_LAYOUT_S* ActiveLayout;

const BOARD_INDEX_S* UPDATE_FindBoardLayout(uint32_t key);
const PART_INDEX_S* UPDATE_FindPartTable(uint32_t key);
// Selects BOARD_LAYOUT_KEY into *out. 0, or -1 with nothing changed.
int UPDATE_GetBoardLayout(const BOARD_LAYOUT_S** out);
// The same for any key. A key needs both a board record and a partition table.
int UPDATE_SelectBoardLayout(uint32_t key, const BOARD_LAYOUT_S** out);
// True when `device` names the partition of `slot` in the active layout.
bool UPDATE_IsSlotDevice(const char* device, int slot);
// The active layout's UpdateMask; 0 while no layout is selected.
uint32_t UPDATE_ActiveUpdateMask();
// True when the UpdateType bits `types` name exactly the images of the "all" set that
// the active board writes: such a run is a whole update (one pass, one record).
bool UPDATE_IsWholeUpdate(uint32_t types);
