// Where the active board layout puts each image in a package's sub-image table.
//
// With P the program slot's position: a slot's image at its ImageIndex, the package's
// own update tool at P + 4, the customisation archive at P + 6, the neutral boot logo
// at the neutral-logo slot's ImageIndex. A position the table does not reach (or any
// position while no layout is selected, or without a table) reads as an absent entry.
#pragma once

#include <cstdint>

#include "package/subimage_table.h"

// What the position functions answer while no layout is selected.
inline constexpr uint64_t PACKAGE_NO_POSITION = UINT64_MAX;

// The table positions themselves: of the image for the partition of `slot` (a SlotRoles
// value), of the package's own update tool and of the customisation archive.
uint64_t UPDATE_SlotPosition(int slot);
uint64_t UPDATE_ToolPosition();
uint64_t UPDATE_CustomPosition();

// The image for the partition of `slot` (a SlotRoles value).
const SUB_IMAGE_S& UPDATE_SlotImage(const SUB_IMAGE_TABLE_S* table, int slot);
// The package's own update tool (P + 4).
const SUB_IMAGE_S& UPDATE_ToolImage(const SUB_IMAGE_TABLE_S* table);
// The customisation archive (P + 6).
const SUB_IMAGE_S& UPDATE_CustomImage(const SUB_IMAGE_TABLE_S* table);
// The neutral boot logo.
const SUB_IMAGE_S& UPDATE_NeutralLogoImage(const SUB_IMAGE_TABLE_S* table);
