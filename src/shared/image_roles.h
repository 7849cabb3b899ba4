// Every name an image role has, one row per role: what the command line, a relaunched
// tool, the report, the log, the single-image route and mkpackage call it, and where
// the image goes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "shared/layout_roles.h"
#include "shared/update_request.h"

struct IMAGE_ROLE_S {
    uint16_t Type;                          // its UpdateType bit
    std::array<std::string_view, 3> Words;  // the update command's words; none for some
    const char* RelaunchWord;               // the word a relaunched tool is given; nullptr: none
    const char* ReportName;                 // "update %s success!"; nullptr: never reported alone
    const char* PassName;                   // the pass in the log and in the package's second name
    const char* ServerName;                 // the single-image file on the server; nullptr: none
    const char* PackageWord;   // mkpackage's word; nullptr: mkpackage has no such image
    const char* PackageTitle;  // mkpackage's name for it in its messages
    int Slot;                  // where the image comes from and goes to; -1: no slot
    int PartEntry;             // the partition that bounds it; -1: none
};

// Row b is the role of UpdateType bit b. The update tool itself and the customisation
// archive travel as the first-stage and OEM roles.
// clang-format off
inline constexpr IMAGE_ROLE_S kImageRoles[] = {
    {UPDATE_TYPE_UIMAGE, {"uImage"}, "uImage", "uImage", "uImage.bin", "uImage",
     "uImage", "kernel", SLOT_KERNEL, PART_KERNEL},
    {UPDATE_TYPE_PROGRAM, {"program", "program.img"}, "program", "program", "Program.bin",
     "program.img", "program", "program", SLOT_PROGRAM, PART_PROGRAM},
    {UPDATE_TYPE_UBOOT, {"u-boot", "u-boot.bin", "uboot"}, "uboot", "uboot", "Uboot.bin",
     "u-boot.bin", "u-boot", "boot loader", SLOT_UBOOT, PART_UBOOT},
    {UPDATE_TYPE_CONFIG, {"config", "config.img"}, "config", "config", "Config.bin",
     "config.img", "config", "configuration", SLOT_CONFIG, PART_CONFIG},
    {UPDATE_TYPE_BOOTLOGO, {}, nullptr, "bootlogo", "Bootlog.bin", nullptr,
     "logo", "neutral boot logo", SLOT_LOGO_NON, PART_BOOTLOGO_NON},
    {UPDATE_TYPE_ACTIVEX, {"activex", "activex.img"}, "activex", "activex", "Activex.bin",
     "activex.img", "activex", "web client", SLOT_ACTIVEX, PART_ACTIVEX},
    {UPDATE_TYPE_UPDATE, {}, nullptr, nullptr, "Update.bin", nullptr,
     "tool", "update tool", -1, -1},
    {UPDATE_TYPE_OEM, {}, nullptr, "oem", "Oem.bin", nullptr,
     "custom", "customisation archive", -1, -1},
    {UPDATE_TYPE_SLAVE_UBOOT, {"slaveuboot"}, "slaveuboot", "slave_uboot", "SlaveUboot.bin",
     "u-boot_slave.bin", "slaveuboot", "slave boot loader", SLOT_SLAVE_UBOOT, PART_UBOOT_SLAVE},
    {UPDATE_TYPE_SLAVE_KERNEL, {"slavekernel"}, "slavekernel", "slave_kernel", "SlaveKernel.bin",
     "uImage_slave", "slavekernel", "slave kernel", SLOT_SLAVE_KERNEL, PART_KERNEL_SLAVE},
    {UPDATE_TYPE_SLAVE_PROGRAM, {"slaveprogram"}, "slaveprogram", "slave_program",
     "SlaveProgram.bin", "program_slave.img", "slaveprogram", "slave program",
     SLOT_SLAVE_PROGRAM, PART_PROGRAM_SLAVE},
    {UPDATE_TYPE_TVCONFIG, {"tvconfig", "tvconfig.img"}, nullptr, nullptr, "TvConfig.bin",
     nullptr, nullptr, nullptr, SLOT_TVCONFIG, PART_TVCONFIG},
};
// clang-format on

inline constexpr int IMAGE_ROLE_COUNT = static_cast<int>(std::size(kImageRoles));

// The role of UpdateType bit `type` (one bit); nullptr for anything else.
constexpr const IMAGE_ROLE_S* UPDATE_FindRole(uint32_t type) {
    for (const IMAGE_ROLE_S& role : kImageRoles) {
        if (role.Type == type) {
            return &role;
        }
    }
    return nullptr;
}

// The role of a type every caller knows to have one.
constexpr const IMAGE_ROLE_S& UPDATE_Role(uint32_t type) {
    return *UPDATE_FindRole(type);
}

constexpr bool RolesInBitOrder() {
    for (int bit = 0; bit < IMAGE_ROLE_COUNT; ++bit) {
        if (kImageRoles[bit].Type != (1u << bit)) {
            return false;
        }
    }
    return true;
}
static_assert(RolesInBitOrder(), "row b of kImageRoles must be the role of bit b");

// The name of the full-update pass.
inline constexpr const char* ALL_PASS_NAME = "All.bin";
// The word of the full update, on the command line and for a relaunched tool.
inline constexpr const char* ALL_WORD = "all";
