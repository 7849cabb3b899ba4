// The roles of a layout's partition-table entries and slots: indices every layer that
// names an image's place shares.
#pragma once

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

// Slot roles (indices into a layout's slots).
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
