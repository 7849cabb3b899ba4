// The slots the tool writes through, each with the partition-table entry that holds
// the slot's partition.
#pragma once

#include "flash/layout.h"

namespace testcommon {

struct SlotEntry {
    int Slot;
    int Entry;
};

inline constexpr SlotEntry kWrittenSlots[] = {
    {SLOT_UBOOT, PART_UBOOT},
    {SLOT_CONFIG, PART_CONFIG},
    {SLOT_KERNEL, PART_KERNEL},
    {SLOT_PROGRAM, PART_PROGRAM},
    {SLOT_ACTIVEX, PART_ACTIVEX},
    {SLOT_SLAVE_UBOOT, PART_UBOOT_SLAVE},
    {SLOT_SLAVE_KERNEL, PART_KERNEL_SLAVE},
    {SLOT_SLAVE_PROGRAM, PART_PROGRAM_SLAVE},
};

}  // namespace testcommon
