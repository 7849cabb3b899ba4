#include "flash/partition_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "flash/layout.h"
#include "flash/read_back.h"
#include "flash/write_command.h"
#include "flash/writer_progress.h"
#include "shared/status_sink.h"
#include "support/device_tools.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/root_fs.h"
#include "support/runner.h"
#include "support/set_env_to_flash.h"
#include "support/test_pause.h"

namespace {

// What differs between the package writer and the single-image writer, and what the
// partition's role and the running system decide.
struct WritePlan {
    const char* Busybox;     // the multi-call tool that runs flashcp and flash_eraseall
    bool NorWholeChip;       // NOR: /dev/mtd0 at the flash offset, else the partition from 0
    const char* EmmcLogFmt;  // the eMMC command's log line
    bool Config;
    bool ProgramFlag;     // nandwrite -o
    bool BootWrite;       // nandwrite_mboot
    bool TvconfigWrite;   // ubiupdatevol
    bool ConfigShortcut;  // NAND config: empty /var/runtime instead of erasing
    bool SyncMmap;        // ask the boot environment to synchronise afterwards
    bool Announce;        // MTD_BOOTLOAD / MTD_PROGRAM on the console
    bool OwnFlashcp;      // flashcp is this tool's applet, which verifies what it wrote
};

struct WriteArgs {
    const char* Device;
    const char* File;
    uint32_t PartSize;
    uint32_t FileOffset;
    uint32_t FileLength;
    uint32_t FlashOffset;
};

bool IsProgramOrActivex(const char* device) {
    return UPDATE_IsSlotDevice(device, SLOT_PROGRAM) || UPDATE_IsSlotDevice(device, SLOT_ACTIVEX);
}

// Through the whole chip nothing bounds a write at the partition's end: a region
// longer than the partition runs over the next one, and a length of 0 (an absent image)
// makes flashcp copy the whole package file from the flash offset on.
bool FitsPartition(const WriteArgs& a) {
    if (a.FileLength == 0 || a.FileLength > a.PartSize) {
        UPDATE_LOG_CAUSE("image of %u bytes does not fit %s (%u bytes), not written\n",
                         a.FileLength, a.Device, a.PartSize);
        return false;
    }
    return true;
}

// Runs a command with its progress lines turned into status reports.
int RunWatched(const WriteCommand& command, const WriteArgs& a, uint32_t attempt) {
    WriterProgress progress(a.FileLength, a.PartSize, attempt);
    return command.Run([&progress](std::string_view output) { progress.Feed(output); });
}

// Why the last attempt of the current write did not read back, or "". One write at a
// time: the writer runs on one thread. Never destroyed: a worker may still write while
// the process ends.
std::string& g_readBackCause = *new std::string;

// A writer's success counts only once the partition reads back as the image.
int ReadBack(const WriteArgs& a, const char* device, bool mtd, uint64_t offset, uint32_t attempt) {
    g_readBackCause.clear();
    if (!UPDATE_ReadBackEnabled()) {
        return 0;
    }
    return UPDATE_ReadBack(
        {a.Device, device, mtd, offset, a.File, a.FileOffset, a.FileLength, attempt},
        &g_readBackCause);
}

// The whole eMMC device that holds the partition: mmcblk0p7 lies on mmcblk0, where the
// writer puts the image at its flash offset.
std::string WholeEmmc(const char* device) {
    std::string path = device;
    size_t digits = path.size();
    while (digits > 0 && path[digits - 1] >= '0' && path[digits - 1] <= '9') {
        --digits;
    }
    if (digits >= 2 && digits < path.size() && path[digits - 1] == 'p' && path[digits - 2] >= '0' &&
        path[digits - 2] <= '9') {
        path.resize(digits - 1);
    }
    return path;
}

int WriteNor(const WritePlan& plan, const WriteArgs& a) {
    if (plan.Config) {
        WriteCommand erase{plan.Busybox, "flash_eraseall", a.Device};
        UPDATE_LOG("%s\n", erase.Line().c_str());
        return UPDATE_RunWithRetries(
            [&](uint32_t attempt) { return RunWatched(erase, a, attempt); }, true);
    }
    if (plan.NorWholeChip && !FitsPartition(a)) {
        return -1;
    }
    WriteCommand copy{plan.Busybox, "flashcp",
                      "-g",         UPDATE_Decimal(a.FileOffset),
                      "-l",         UPDATE_Decimal(a.FileLength),
                      "-o",         UPDATE_Decimal(plan.NorWholeChip ? a.FlashOffset : 0),
                      a.File,       plan.NorWholeChip ? "/dev/mtd0" : a.Device};
    UPDATE_LOG("%s\n", copy.Line().c_str());
    auto attempt = [&](uint32_t number) {
        int ret = RunWatched(copy, a, number);
        if (ret == 0) {
            // flashcp's last line shows the start of its last chunk, not the end.
            UPDATE_ReportWork("verifying", a.FileLength, a.FileLength, number);
        }
        // flashcp of this tool has compared every byte already; another one is checked
        // here. A failed copy is read too, so that the cause names the first wrong byte.
        if (ret != 0 || !plan.OwnFlashcp) {
            const uint64_t at = plan.NorWholeChip ? a.FlashOffset : 0;
            const char* device = plan.NorWholeChip ? "/dev/mtd0" : a.Device;
            const int checked = ReadBack(a, device, true, at, number);
            ret = ret != 0 ? ret : checked;
        }
        return ret;
    };
    return UPDATE_RunWithRetries(attempt, true);
}

int WriteEmmc(const WritePlan& plan, const WriteArgs& a) {
    // The device comes from the built-in layout; the file is outside input and goes to
    // the shell as one quoted word.
    char line[1024];
    if (plan.Config) {
        std::snprintf(line, sizeof line,
                      "ifmount=$(df |grep -i /var/runtime |wc -l);if [ $ifmount -gt 0 ];then rm "
                      "-rf /var/runtime/*;else umount %s 2>>/var/log/update.log ;mkfs.ext4 %s -F "
                      ";mount -t ext4 %s /var/runtime;fi",
                      a.Device, a.Device, a.Device);
    } else {
        std::snprintf(line, sizeof line, "%s %s %s0x%x 0x%x 0x%x 0x%x", TOOL_MMCWRITE,
                      UPDATE_ShellQuote(a.File).c_str(),
                      IsProgramOrActivex(a.Device) ? "ext4 " : "", a.FileOffset, a.FileLength,
                      a.FlashOffset, a.PartSize);
    }
    UPDATE_LOG(plan.EmmcLogFmt, line);
    // The writer runs once when it fails; a write it reports done but that does not read
    // back as the image is written again, as NOR and NAND writes are.
    for (uint32_t attempt = 1;; ++attempt) {
        g_readBackCause.clear();
        UPDATE_ReportWork("writing", 0, a.FileLength, attempt);
        if (UPDATE_System(line) != 0) {
            UPDATE_LOG("update %s failed!\n", a.Device);
            return -1;
        }
        UPDATE_System("sync");
        UPDATE_System("sync");
        UPDATE_System("echo 1 > /proc/sys/vm/drop_caches");
        if (plan.Config ||
            ReadBack(a, WholeEmmc(a.Device).c_str(), false, a.FlashOffset, attempt) == 0) {
            return 0;
        }
        if (attempt == UPDATE_WRITE_ATTEMPTS) {
            UPDATE_LOG("update %s failed!\n", a.Device);
            return -1;
        }
        UPDATE_Pause(UPDATE_PAUSE_E::Retry, 1);
    }
}

WriteCommand NandWriteCommand(const WritePlan& plan, const WriteArgs& a) {
    std::string offset = UPDATE_Decimal(a.FileOffset);
    std::string length = UPDATE_Decimal(a.FileLength);
    if (plan.BootWrite) {
        if (plan.Announce) {
            UPDATE_LOG_CONSOLE("MTD_BOOTLOAD\n");
        }
        return {TOOL_NANDWRITE_MBOOT, "-g", offset, "-l", length, "-m", a.File};
    }
    if (plan.TvconfigWrite) {
        if (plan.Announce) {
            UPDATE_LOG_CONSOLE("MTD_BOOTLOAD\n");
        }
        return {TOOL_UBIUPDATEVOL, "/dev/ubi0_0", "--skip", offset, "-s", length, a.File};
    }
    if (plan.ProgramFlag && plan.Announce) {
        UPDATE_LOG_CONSOLE("MTD_PROGRAM\n");
    }
    return {
        TOOL_NANDWRITE, plan.ProgramFlag ? "-o" : "-p", a.Device, "-g", offset, "-l", length, "-m",
        a.File};
}

int EraseNand(const WritePlan& plan, const WriteArgs& a, uint32_t attempt) {
    WriteCommand erase{plan.Busybox, "flash_eraseall", a.Device};
    UPDATE_LOG("%s\n", erase.Line().c_str());
    int ret = RunWatched(erase, a, attempt);
    if (ret != 0) {
        UPDATE_LOG_FILE("Erase flash failed, err=%d\n", ret);
        UPDATE_LOG("Erase flash failed.\n");
    }
    return ret;
}

// The NAND writers give no progress of their own: the step shows the start and the end
// of the write, then the read-back's progress.
int WriteNandOnce(const WritePlan& plan, const WriteArgs& a, const WriteCommand& write,
                  uint32_t attempt) {
    g_readBackCause.clear();
    UPDATE_ReportWork("writing", 0, a.FileLength, attempt);
    int ret = write.Run();
    if (ret != 0) {
        return ret;
    }
    UPDATE_ReportWork("writing", a.FileLength, a.FileLength, attempt);
    // The volume updater leaves the image at the start of the volume, no pages involved.
    if (plan.TvconfigWrite) {
        return ReadBack(a, "/dev/ubi0_0", false, 0, attempt);
    }
    return ReadBack(a, a.Device, true, 0, attempt);
}

int WriteNand(const WritePlan& plan, const WriteArgs& a) {
    int ret = EraseNand(plan, a, 1);
    if (ret != 0 || plan.Config) {
        return ret;
    }
    WriteCommand write = NandWriteCommand(plan, a);
    UPDATE_LOG("%s\n", write.Line().c_str());
    // A NAND page takes one program per erase: a retry onto the pages a failed attempt
    // already programmed could never succeed, so every retry starts with the erase.
    uint32_t next = 1;
    auto eraseAgain = [&plan, &a, &write, &next] {
        int erased = EraseNand(plan, a, ++next);
        if (erased == 0) {
            UPDATE_LOG("%s\n", write.Line().c_str());
        }
        return erased;
    };
    auto attempt = [&](uint32_t number) { return WriteNandOnce(plan, a, write, number); };
    if (UPDATE_RunWithRetries(attempt, false, eraseAgain) != 0) {
        return -1;
    }
    if (plan.SyncMmap) {
        NVRAM_ENV_S item{};
        std::strcpy(item.szName, "sync_mmap");
        std::strcpy(item.szValue, "1");
        SetEnvToFlash(&item);
    }
    return 0;
}

int Write(const WritePlan& plan, const WriteArgs& a, uint32_t flashType) {
    int ret = 0;
    if (flashType == FLASH_NOR) {
        ret = WriteNor(plan, a);
    } else if (flashType == FLASH_EMMC) {
        ret = WriteEmmc(plan, a);
    } else if (plan.ConfigShortcut) {
        // The configuration lives in a UBI volume (or nowhere on this flash): erasing
        // the partition would not clear it, emptying the mounted directory does.
        UPDATE_System("rm -rf /var/runtime/*");
        UPDATE_LOG("rm -rf /var/runtime/*.\n");
        return 0;
    } else {
        ret = WriteNand(plan, a);
    }
    if (ret != 0) {
        return ret;
    }
    UPDATE_LOG("Write flash over.\n");
    return 0;
}

// A failed write names its partition as the run's cause; when its last attempt did not
// read back as the image, the first wrong byte as well.
int Told(const char* device, int ret) {
    if (ret != 0 && !g_readBackCause.empty()) {
        UPDATE_SetCause("%s", g_readBackCause.c_str());
    } else if (ret != 0) {
        UPDATE_SetCause("writing the partition %s failed", device);
    }
    g_readBackCause.clear();
    return ret;
}

}  // namespace

int UPDATE_WriteFlash(const char* device, const char* file, uint32_t partSize, uint32_t flashType,
                      uint32_t fileOffset, uint32_t fileLength, uint32_t flashOffset) {
    UPDATE_LOG("Begin write flash, mtd:%s\n", device);
    const auto [yaffs2, jffs2, squashfs, ext4] = UPDATE_CmdlineFileSystems();
    const bool ubiRuntime = UPDATE_IsUbiRuntime() == 0;
    const bool noFlashFs = !yaffs2 && !jffs2 && !squashfs;
    const bool bootFlag = noFlashFs && !ext4;
    const bool config = UPDATE_IsSlotDevice(device, SLOT_CONFIG);
    const bool tvconfig = UPDATE_IsSlotDevice(device, SLOT_TVCONFIG);

    WritePlan plan{};
    plan.Busybox = PATH_PACKAGE_TOOL;
    plan.NorWholeChip = true;
    plan.EmmcLogFmt = "update CMD :%s\n";
    plan.Config = config;
    plan.ProgramFlag = yaffs2 && IsProgramOrActivex(device);
    plan.BootWrite = bootFlag && UPDATE_IsSlotDevice(device, SLOT_UBOOT);
    plan.TvconfigWrite = bootFlag && tvconfig;
    plan.ConfigShortcut = config && (ubiRuntime || noFlashFs);
    plan.SyncMmap = noFlashFs && tvconfig;
    plan.Announce = true;
    plan.OwnFlashcp = true;
    return Told(device, Write(plan, {device, file, partSize, fileOffset, fileLength, flashOffset},
                              flashType));
}

int UPDATE_WriteFlashImage(const char* device, const char* file, uint32_t partSize,
                           uint32_t flashType, uint32_t fileOffset, uint32_t fileLength,
                           uint32_t flashOffset) {
    UPDATE_LOG("Begin write flash, mtd:%s\n", device);
    WritePlan plan{};
    plan.Busybox = TOOL_SYSTEM_BUSYBOX;
    // The partition's own device starts at the partition: its flash offset would put
    // the image that far into the partition, or past its end.
    plan.NorWholeChip = false;
    plan.EmmcLogFmt = "update CMD is %s\n";
    plan.Config = UPDATE_IsSlotDevice(device, SLOT_CONFIG);
    plan.ProgramFlag = IsProgramOrActivex(device);
    return Told(device, Write(plan, {device, file, partSize, fileOffset, fileLength, flashOffset},
                              flashType));
}
