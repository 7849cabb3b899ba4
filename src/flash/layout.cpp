/*
 * Finds the built-in layout of a board key and answers questions about the active one. Selection
 * writes only through out, so ActiveLayout changes when a caller passes its address; until it is
 * set, no slot matches and the mask is 0.
 */
#include "flash/layout.h"

#include <cstring>

#include "flash/layout_tables.h"
#include "shared/update_request.h"

const BOARD_LAYOUT_S* ActiveLayout = nullptr;

const BOARD_INDEX_S* UPDATE_FindBoardLayout(uint32_t key) {
    for (const BOARD_INDEX_S& pair : kBoardIndex) {
        if (pair.Key == key) {
            return &pair;
        }
    }
    return nullptr;
}

const PART_INDEX_S* UPDATE_FindPartTable(uint32_t key) {
    for (const PART_INDEX_S& pair : kPartIndex) {
        if (pair.Key == key) {
            return &pair;
        }
    }
    return nullptr;
}

int UPDATE_SelectBoardLayout(uint32_t key, const BOARD_LAYOUT_S** out) {
    // The record already points at its table; the table lookup keeps a key that has
    // only a board record (or only a table) unselectable.
    const BOARD_INDEX_S* board = UPDATE_FindBoardLayout(key);
    const PART_INDEX_S* table = UPDATE_FindPartTable(key);
    if (out == nullptr || board == nullptr || table == nullptr) {
        return -1;
    }
    *out = board->Layout;
    return 0;
}

int UPDATE_GetBoardLayout(const BOARD_LAYOUT_S** out) {
    return UPDATE_SelectBoardLayout(BOARD_LAYOUT_KEY_VALUE, out);
}

bool UPDATE_IsSlotDevice(const char* device, int slot) {
    if (ActiveLayout == nullptr || device == nullptr || slot < 0 || slot >= SLOT_COUNT) {
        return false;
    }
    // A slot the board lacks has a null path and matches nothing. Slots can share a path, so one
    // device may match several.
    const char* path = ActiveLayout->Slots[slot].DevPath;
    return path != nullptr && std::strcmp(device, path) == 0;
}

uint32_t UPDATE_ActiveUpdateMask() {
    return ActiveLayout != nullptr ? ActiveLayout->UpdateMask : 0;
}

bool UPDATE_IsWholeUpdate(uint32_t types) {
    // The XOR leaves the differing bits; those outside UPDATE_TYPE_ALL are dropped and cannot make
    // a run partial.
    return ((types ^ UPDATE_ActiveUpdateMask()) & UPDATE_TYPE_ALL) == 0;
}
