#include "apply/package_positions.h"

#include <cstdint>

#include "flash/layout.h"

namespace {

constexpr uint64_t kToolAfterProgram = 4;
constexpr uint64_t kCustomAfterProgram = 6;

const SUB_IMAGE_S& At(const SUB_IMAGE_TABLE_S* table, uint64_t position) {
    if (table == nullptr || position >= table->SubImageCount) {
        return UPDATE_AbsentImage();
    }
    return table->Entry(static_cast<uint32_t>(position));
}

const SUB_IMAGE_S& AfterProgram(const SUB_IMAGE_TABLE_S* table, uint64_t distance) {
    if (ActiveLayout == nullptr) {
        return UPDATE_AbsentImage();
    }
    return At(table, uint64_t{ActiveLayout->Slots[SLOT_PROGRAM].ImageIndex} + distance);
}

}  // namespace

const SUB_IMAGE_S& UPDATE_SlotImage(const SUB_IMAGE_TABLE_S* table, int slot) {
    if (ActiveLayout == nullptr || slot < 0 || slot >= SLOT_COUNT) {
        return UPDATE_AbsentImage();
    }
    return At(table, ActiveLayout->Slots[slot].ImageIndex);
}

const SUB_IMAGE_S& UPDATE_ToolImage(const SUB_IMAGE_TABLE_S* table) {
    return AfterProgram(table, kToolAfterProgram);
}

const SUB_IMAGE_S& UPDATE_CustomImage(const SUB_IMAGE_TABLE_S* table) {
    return AfterProgram(table, kCustomAfterProgram);
}

const SUB_IMAGE_S& UPDATE_NeutralLogoImage(const SUB_IMAGE_TABLE_S* table) {
    return UPDATE_SlotImage(table, SLOT_LOGO_NON);
}
