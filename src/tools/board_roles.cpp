#include "tools/board_roles.h"

#include <cstdio>

#include "apply/apply_package.h"
#include "apply/package_positions.h"
#include "apply/pass_targets.h"
#include "flash/layout.h"
#include "shared/package_format.h"

namespace {

// Says which lookup gives the role's position: its layout slot, the update tool's or the
// archive's.
enum class Place { Slot, Tool, Custom };

struct RoleRow {
    uint16_t Type;  // the image role
    Place Where;
    bool LogoEntry;  // the role's partition bounds it though no write step has it
};

// In the order the direct route installs them; the boot logo goes by flash_tool, so
// only its partition's size is known here.
constexpr RoleRow kRoles[] = {
    {UPDATE_TYPE_UIMAGE, Place::Slot, false},        {UPDATE_TYPE_PROGRAM, Place::Slot, false},
    {UPDATE_TYPE_ACTIVEX, Place::Slot, false},       {UPDATE_TYPE_UBOOT, Place::Slot, false},
    {UPDATE_TYPE_CONFIG, Place::Slot, false},        {UPDATE_TYPE_SLAVE_KERNEL, Place::Slot, false},
    {UPDATE_TYPE_SLAVE_PROGRAM, Place::Slot, false}, {UPDATE_TYPE_SLAVE_UBOOT, Place::Slot, false},
    {UPDATE_TYPE_BOOTLOGO, Place::Slot, true},       {UPDATE_TYPE_UPDATE, Place::Tool, false},
    {UPDATE_TYPE_OEM, Place::Custom, false},
};

// The partition-table entry the update's write steps pair with `slot`.
int WrittenEntry(int slot) {
    // The first step with this slot decides; -1 tells PlaceRole that no step writes it.
    for (const PASS_TARGET_S& target : UPDATE_PassTargets(UINT32_MAX)) {
        if (target.Slot == slot) {
            return target.PartEntry;
        }
    }
    return -1;
}

// Where the board's layout puts the role, whether or not a package's table reaches it.
std::optional<PlacedRole> LayoutPlace(const RoleRow& row) {
    const IMAGE_ROLE_S& role = UPDATE_Role(row.Type);
    PlacedRole placed{&role, role.Slot, 0, nullptr, nullptr, 0};
    uint64_t position = PACKAGE_NO_POSITION;
    if (row.Where == Place::Tool) {
        position = UPDATE_ToolPosition();
    } else if (row.Where == Place::Custom) {
        position = UPDATE_CustomPosition();
    } else if (ActiveLayout->Slots[role.Slot].DevPath != nullptr) {
        position = UPDATE_SlotPosition(role.Slot);
        placed.Device = ActiveLayout->Slots[role.Slot].DevPath;
        const int entry = row.LogoEntry ? role.PartEntry : WrittenEntry(role.Slot);
        if (entry >= 0 && ActiveLayout->PartTable[entry].PartSize != 0) {
            placed.PartName = ActiveLayout->PartTable[entry].PartName;
            placed.PartSize = ActiveLayout->PartTable[entry].PartSize;
        } else if (!row.LogoEntry) {
            return std::nullopt;  // a device the update never writes for this board
        }
    }
    if (position == PACKAGE_NO_POSITION || position > UINT32_MAX) {
        return std::nullopt;
    }
    placed.Position = static_cast<uint32_t>(position);
    return placed;
}

// A layout may name a position past the table (key 5's slave kernel at 14): no package
// can hold that image, so the role has no place in one.
std::optional<PlacedRole> PlaceRole(const RoleRow& row) {
    std::optional<PlacedRole> placed = LayoutPlace(row);
    if (placed && placed->Position >= PACKAGE_MAX_SUB_IMAGES) {
        return std::nullopt;
    }
    return placed;
}

}  // namespace

// Changes the process-wide layout, so roles listed before the call describe the previous board.
bool SelectBoard(uint32_t key) {
    return UPDATE_SelectBoardLayout(key, &ActiveLayout) == 0;
}

std::vector<PlacedRole> BoardRoles() {
    std::vector<PlacedRole> roles;
    for (const RoleRow& row : kRoles) {
        if (std::optional<PlacedRole> placed = PlaceRole(row)) {
            roles.push_back(*placed);
        }
    }
    return roles;
}

std::optional<PlacedRole> FindRole(const std::string& word) {
    for (const PlacedRole& placed : BoardRoles()) {
        if (word == placed.Role->PackageWord) {
            return placed;
        }
    }
    return std::nullopt;
}

const IMAGE_ROLE_S* RoleBeyondPackage(const std::string& word) {
    for (const RoleRow& row : kRoles) {
        if (word == UPDATE_Role(row.Type).PackageWord) {
            const std::optional<PlacedRole> placed = LayoutPlace(row);
            return placed && placed->Position >= PACKAGE_MAX_SUB_IMAGES ? placed->Role : nullptr;
        }
    }
    return nullptr;
}

std::string RoleWords() {
    std::string words;
    for (const PlacedRole& placed : BoardRoles()) {
        words += (words.empty() ? "" : " ") + std::string(placed.Role->PackageWord);
    }
    return words;
}

// Follows the order of the write steps, not of the role table. Steps whose slot has no placed role
// are left out, and each step adds at most one role.
std::vector<PlacedRole> FullUpdateRoles() {
    const std::vector<PlacedRole> roles = BoardRoles();
    std::vector<PlacedRole> written;
    for (const PASS_TARGET_S& target : UPDATE_PassTargets(UPDATE_FullPassTypes())) {
        for (const PlacedRole& placed : roles) {
            if (placed.Slot == target.Slot) {
                written.push_back(placed);
                break;
            }
        }
    }
    return written;
}

std::string BoardSummary(uint32_t key) {
    static const char* const kFlash[] = {"unknown flash", "NOR", "NAND", "eMMC"};
    const uint32_t type = ActiveLayout->FlashType;
    char text[96];
    // A flash type of 4 or more would index past the names, so it is shown as "unknown flash";
    // type 2 gives "NAND".
    std::snprintf(text, sizeof text, "%u (%s, UpdateMask 0x%x)", key, kFlash[type < 4 ? type : 0],
                  ActiveLayout->UpdateMask);
    return text;
}
