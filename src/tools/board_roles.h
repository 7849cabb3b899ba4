// What each position of a package holds on one board, from the tool's own layouts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/image_roles.h"

// One role as it lands on the selected board.
struct PlacedRole {
    const IMAGE_ROLE_S* Role;  // its PackageWord and PackageTitle name it
    int Slot;                  // the layout slot; -1 for the tool and the archive
    uint32_t Position;         // in the sub-image table
    const char* Device;        // nullptr: the image goes to a file, not a partition
    const char* PartName;      // nullptr when no partition bounds its size
    uint64_t PartSize;         // 0 when no partition bounds its size
};

// Selects the layout of board `key` for everything below. false when the key has no
// board record or no partition table.
bool SelectBoard(uint32_t key);

// The roles the selected board gives a place, in the order of the role table.
std::vector<PlacedRole> BoardRoles();
// The role called `word` on the selected board; nullopt when there is no such word or
// the board has no place for it.
std::optional<PlacedRole> FindRole(const std::string& word);
// The role called `word` when the selected board's layout puts it past the positions a
// package can hold; nullptr otherwise.
const IMAGE_ROLE_S* RoleBeyondPackage(const std::string& word);
// The role words of the selected board, joined by blanks.
std::string RoleWords();
// The roles an "all" update writes to partitions on the selected board, in its order.
std::vector<PlacedRole> FullUpdateRoles();
// "7 (NAND, UpdateMask 0x27ff)".
std::string BoardSummary(uint32_t key);
