// Built-in flash layouts of the recorder boards, and the one this build selects.
#pragma once

#include <cstdint>

#include "shared/layout_roles.h"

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

struct PART_SLOT_S {
    uint32_t ImageIndex;  // position of the partition's image in a package's sub-image table
    const char* DevPath;  // nullptr when the board has no such partition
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
