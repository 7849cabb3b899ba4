/*
 * Finds a package image in two steps: a slot, or a fixed distance from the program slot, becomes a
 * table position, and At turns that position into an entry. The positions follow ActiveLayout, so
 * they change with the selected board.
 */
#include "apply/package_positions.h"

#include <cstdint>

#include "flash/layout.h"

namespace {

// Distances count table entries: with the program at position 1, the tool is at 5 and the
// customisation archive at 7.
constexpr uint64_t kToolAfterProgram = 4;
constexpr uint64_t kCustomAfterProgram = 6;

// The position is narrowed to 32 bits only after the range test, which PACKAGE_NO_POSITION fails
// for lack of so large a table.
const SUB_IMAGE_S& At(const SUB_IMAGE_TABLE_S* table, uint64_t position) {
    if (table == nullptr || position >= table->SubImageCount) {
        return UPDATE_AbsentImage();
    }
    return table->Entry(static_cast<uint32_t>(position));
}

uint64_t AfterProgram(uint64_t distance) {
    if (ActiveLayout == nullptr) {
        return PACKAGE_NO_POSITION;
    }
    return uint64_t{ActiveLayout->Slots[SLOT_PROGRAM].ImageIndex} + distance;
}

}  // namespace

uint64_t UPDATE_SlotPosition(int slot) {
    if (ActiveLayout == nullptr || slot < 0 || slot >= SLOT_COUNT) {
        return PACKAGE_NO_POSITION;
    }
    return ActiveLayout->Slots[slot].ImageIndex;
}

uint64_t UPDATE_ToolPosition() {
    return AfterProgram(kToolAfterProgram);
}

uint64_t UPDATE_CustomPosition() {
    return AfterProgram(kCustomAfterProgram);
}

const SUB_IMAGE_S& UPDATE_SlotImage(const SUB_IMAGE_TABLE_S* table, int slot) {
    return At(table, UPDATE_SlotPosition(slot));
}

const SUB_IMAGE_S& UPDATE_ToolImage(const SUB_IMAGE_TABLE_S* table) {
    return At(table, UPDATE_ToolPosition());
}

const SUB_IMAGE_S& UPDATE_CustomImage(const SUB_IMAGE_TABLE_S* table) {
    return At(table, UPDATE_CustomPosition());
}

const SUB_IMAGE_S& UPDATE_NeutralLogoImage(const SUB_IMAGE_TABLE_S* table) {
    return UPDATE_SlotImage(table, SLOT_LOGO_NON);
}
