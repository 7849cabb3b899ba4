/*
 * Quiets the running system before a flash write: it kills the JFFS2 collector threads, remounts
 * /var/runtime read-only and unlocks a NOR chip. These steps return nothing, so the caller is not
 * told when one fails. UPDATE_UnlockFlash reads ActiveLayout and does nothing until a layout is
 * selected.
 */
#include "flash/flash_prep.h"

#include <fcntl.h>
#include <mtd/mtd-user.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flash/layout.h"
#include "support/device_tools.h"
#include "support/log.h"
#include "support/platform_fd.h"
#include "support/root_fs.h"
#include "support/runner.h"
#include "support/stdio_holders.h"

int UPDATE_CountMtd() {
    UniqueFile mtd(std::fopen(PROC_MTD, "r"));
    if (!mtd) {
        UPDATE_LOG("Failed to open %s\n", PROC_MTD);
        return 0;
    }
    int count = 0;
    char* line = nullptr;
    size_t size = 0;
    // getline allocates and grows line itself, so one free after the loop is enough. The heading
    // of /proc/mtd starts with "dev:" and is not counted.
    while (getline(&line, &size, mtd.get()) >= 0) {
        if (std::strncmp(line, "mtd", 3) == 0) {
            ++count;
        }
    }
    std::free(line);
    return count;
}

void UPDATE_KillJffs2Gc() {
    int count = UPDATE_CountMtd();
    // Thread names end in the device number, taken as 0 to count - 1: three devices give mtd0,
    // mtd1 and mtd2.
    for (int i = 0; i < count; ++i) {
        char cmd[64];
        std::snprintf(cmd, sizeof cmd, "killall -9 jffs2_gcd_mtd%d", i);
        UPDATE_LOG("kill cmd %s\n", cmd);
        UPDATE_System(cmd);
    }
}

void UPDATE_RemountConfigRo() {
    UPDATE_LOG("remount config mtd as read-only\n");
    // The helpers return 0 for yes. Squashfs without jffs2 leads to the remount only when
    // /var/runtime is not on UBI.
    if (UPDATE_CmdlineHasYaffs2() == 0) {
        UPDATE_System("mount -o remount,ro -t yaffs2 /dev/mtdblock3 /var/runtime");
    } else if (UPDATE_CmdlineHasJffs2() == 0 ||
               (UPDATE_CmdlineHasSquashfs() == 0 && UPDATE_IsUbiRuntime() != 0)) {
        UPDATE_System("mount -o remount,ro -t jffs2 /dev/mtdblock3 /var/runtime");
    } else {
        UPDATE_LOG("remount nothing\n");
    }
}

void UPDATE_UnlockFlash() {
    if (ActiveLayout == nullptr || ActiveLayout->FlashType != FLASH_NOR) {
        return;
    }
    const char* chip = "/dev/mtd0";
    UniqueMtdFd fd(platform::mtd_open(chip, O_RDWR));
    if (!fd.valid()) {
        UPDATE_LOG("failed to open %s, error %s!\n", chip, std::strerror(errno));
        return;
    }
    mtd_info_user info{};
    if (platform::mtd_get_info(fd.get(), &info) < 0) {
        UPDATE_LOG("failed to get mtd info, error %s\n", std::strerror(errno));
        return;
    }
    erase_info_user region{};
    region.start = 0;
    region.length = info.size;
    if (platform::mtd_unlock(fd.get(), &region) < 0) {
        UPDATE_LOG("failed to unlock flash, error %s\n", std::strerror(errno));
    } else {
        UPDATE_LOG("unlock flash success!\n");
    }
}
