// The partition writes of a direct pass, in their fixed order, as one table: the main
// chip's steps, then (after the slave boot loader fix-up) the slave chip's.
#include "apply/write_steps.h"

#include "apply/package_positions.h"
#include "apply/relaunch_encoders.h"
#include "flash/flash_prep.h"
#include "flash/layout.h"
#include "flash/partition_writer.h"
#include "package/subimage_table.h"
#include "shared/image_roles.h"
#include "shared/progress_sink.h"
#include "shared/status_sink.h"
#include "shared/update_pass.h"
#include "shared/update_request.h"
#include "support/log.h"

namespace {

enum class Chip { Main, Slave };

struct WRITE_STEP_S {
    Chip Target;
    uint32_t Types;            // any of these UpdateType bits takes the step
    const char* Image;         // the image's name in messages; nullptr: the role's word
    bool NeedsImage;           // false: the step does its work without an image
    const char* Announcement;  // the console line before the write
    uint16_t Role;             // the image role written: its slot and partition entry
    const char* FailMessage;   // nullptr: a failing write does not stop the pass
    bool RemountConfig;        // put the configuration file system read-only first
    bool EntryOnConsole;       // the entry line goes to the console too
    bool BoardMayLack;         // a board without the partition skips the step quietly
    uint32_t Progress;         // published after the step, run or not; 0 for none
};

constexpr uint32_t kSlaveKernelTypes = UPDATE_TYPE_UIMAGE | UPDATE_TYPE_SLAVE_KERNEL;
constexpr uint32_t kSlaveProgramTypes = UPDATE_TYPE_PROGRAM | UPDATE_TYPE_SLAVE_PROGRAM;
constexpr uint32_t kSlaveUbootTypes = UPDATE_TYPE_UBOOT | UPDATE_TYPE_SLAVE_UBOOT;

// TV configuration has its step for completeness, but no pass ever carries its bit.
constexpr WRITE_STEP_S kWriteSteps[] = {
    {Chip::Main, UPDATE_TYPE_UIMAGE, nullptr, true, "update uImage......\n", UPDATE_TYPE_UIMAGE,
     "update uImage failed.\n", false, true, false, 60},
    {Chip::Main, UPDATE_TYPE_PROGRAM, nullptr, true, "update program......\n", UPDATE_TYPE_PROGRAM,
     "update program failed.\n", false, false, false, 65},
    {Chip::Main, UPDATE_TYPE_TVCONFIG, nullptr, true, "update tvconfig......\n",
     UPDATE_TYPE_TVCONFIG, "update tvconfig failed.\n", false, false, false, 70},
    {Chip::Main, UPDATE_TYPE_ACTIVEX, "web client", true, "update web oem activex & logo......\n",
     UPDATE_TYPE_ACTIVEX, "update activex failed.\n", false, false, false, 80},
    {Chip::Main, UPDATE_TYPE_UBOOT, nullptr, true, "loading u-boot.bin....\n", UPDATE_TYPE_UBOOT,
     "update uboot failed.\n", false, false, false, 85},
    {Chip::Main, UPDATE_TYPE_CONFIG, nullptr, false, "loading config....\n", UPDATE_TYPE_CONFIG,
     nullptr, true, false, false, 0},
    {Chip::Slave, kSlaveKernelTypes, "slave uImage", true, "update slave uImage......\n",
     UPDATE_TYPE_SLAVE_KERNEL, "update slave uImage failed.\n", false, false, true, 90},
    {Chip::Slave, kSlaveProgramTypes, "slave program", true, "update slave program......\n",
     UPDATE_TYPE_SLAVE_PROGRAM, "update slave program failed.\n", false, false, true, 95},
    {Chip::Slave, kSlaveUbootTypes, "slave u-boot", true, "loading slave u-boot.bin....\n",
     UPDATE_TYPE_SLAVE_UBOOT, "update uboot failed.\n", false, false, true, 0},
};

int SlotOf(const WRITE_STEP_S& step) {
    return UPDATE_Role(step.Role).Slot;
}

int EntryOf(const WRITE_STEP_S& step) {
    return UPDATE_Role(step.Role).PartEntry;
}

const char* ImageOf(const WRITE_STEP_S& step) {
    return step.Image != nullptr ? step.Image : UPDATE_Role(step.Role).Words[0].data();
}

bool BoardLacks(const WRITE_STEP_S& step) {
    return ActiveLayout->Slots[SlotOf(step)].DevPath == nullptr ||
           ActiveLayout->PartTable[EntryOf(step)].PartSize == 0;
}

int WriteStep(const UPDATE_PASS_S* pass, const WRITE_STEP_S& step) {
    if (step.RemountConfig) {
        UPDATE_RemountConfigRo();
    }
    UPDATE_LOG("%s", step.Announcement);
    const SUB_IMAGE_S& entry = UPDATE_SlotImage(pass->pstFileStruct, SlotOf(step));
    UPDATE_LogWrite(step.EntryOnConsole ? LOG_SINK_BOTH : LOG_SINK_FILE, __FILE_NAME__, __LINE__,
                    "read FileName:%.*s, FileLength:%d, FileOffset: %d, FlashOffset:%d\n",
                    static_cast<int>(sizeof entry.FileName), entry.FileName,
                    static_cast<int>(entry.FileLength), static_cast<int>(entry.FileOffset),
                    static_cast<int>(entry.FlashOffset));
    const char* device = ActiveLayout->Slots[SlotOf(step)].DevPath;
    if (device == nullptr) {
        UPDATE_LOG("this board has no partition for %.*s\n",
                   static_cast<int>(sizeof entry.FileName), entry.FileName);
        return -1;
    }
    const uint32_t partSize =
        static_cast<uint32_t>(ActiveLayout->PartTable[EntryOf(step)].PartSize);
    UPDATE_ReportStep(UPDATE_TypeWord(step.Role).c_str(), device);
    return UPDATE_WriteFlash(device, pass->pszBinFile, partSize, ActiveLayout->FlashType,
                             entry.FileOffset, entry.FileLength, entry.FlashOffset);
}

// The writer erases before it writes: a step without its image would only cost the
// partition its contents.
bool ImageAbsent(const UPDATE_PASS_S* pass, const WRITE_STEP_S& step) {
    if (!step.NeedsImage || UPDATE_SlotImage(pass->pstFileStruct, SlotOf(step)).FileLength != 0) {
        return false;
    }
    const char* device = ActiveLayout->Slots[SlotOf(step)].DevPath;
    UPDATE_LOG("the package has no %s image: partition %s kept\n", ImageOf(step),
               device != nullptr ? device : "(none on this board)");
    return true;
}

// Where the writer really puts the image: NOR and eMMC through the whole device at the
// entry's flash offset, NAND from the partition's start (its writers take no offset).
bool Fits(const SUB_IMAGE_S& entry, const PART_INFO_S& part) {
    if (ActiveLayout->FlashType == FLASH_NAND) {
        return entry.FileLength <= part.PartSize;
    }
    const uint64_t start = entry.FlashOffset;
    const uint64_t end = start + entry.FileLength;
    return start >= part.PartOffset && end <= part.PartOffset + part.PartSize;
}

bool Taken(const WRITE_STEP_S& step, uint32_t types) {
    return (types & step.Types) != 0 && !(step.BoardMayLack && BoardLacks(step));
}

int RunSteps(const UPDATE_PASS_S* pass, Chip chip) {
    for (const WRITE_STEP_S& step : kWriteSteps) {
        if (step.Target != chip) {
            continue;
        }
        if (Taken(step, pass->Types) && !ImageAbsent(pass, step)) {
            int ret = WriteStep(pass, step);
            if (ret != 0 && step.FailMessage != nullptr) {
                UPDATE_LOG_FILE("%s", step.FailMessage);
                return ret;
            }
        }
        if (step.Progress != 0) {
            UPDATE_PublishProgress(step.Progress);
        }
    }
    return 0;
}

}  // namespace

int UPDATE_CheckImagesFit(const SUB_IMAGE_TABLE_S* table, uint32_t types) {
    // The slave boot loader may join a pass after the main chip's writes (the release
    // rule of the slave fix-up), so a package's slave boot loader always counts.
    const uint32_t checked = types | UPDATE_TYPE_SLAVE_UBOOT;
    if (ActiveLayout == nullptr) {
        UPDATE_LOG("package refused before any write: no board layout to check it against\n");
        return -1;
    }
    for (const WRITE_STEP_S& step : kWriteSteps) {
        const SUB_IMAGE_S& entry = UPDATE_SlotImage(table, SlotOf(step));
        if (!Taken(step, checked) || !step.NeedsImage || entry.FileLength == 0) {
            continue;
        }
        const PART_INFO_S& part = ActiveLayout->PartTable[EntryOf(step)];
        if (ActiveLayout->Slots[SlotOf(step)].DevPath == nullptr || !Fits(entry, part)) {
            UPDATE_LOG(
                "package refused before any write: %s image of %u bytes at flash offset %u "
                "does not fit partition %.*s of %llu bytes\n",
                ImageOf(step), entry.FileLength, entry.FlashOffset,
                static_cast<int>(sizeof part.PartName), part.PartName,
                static_cast<unsigned long long>(part.PartSize));
            return -1;
        }
    }
    return 0;
}

int UPDATE_RunWriteSteps(const UPDATE_PASS_S* pass) {
    return RunSteps(pass, Chip::Main);
}

int UPDATE_UpdateSlave(const UPDATE_PASS_S* pass) {
    return RunSteps(pass, Chip::Slave);
}

void UPDATE_WriteStepTargets(uint32_t types, std::vector<PASS_TARGET_S>* out) {
    if (ActiveLayout == nullptr) {
        return;
    }
    for (const WRITE_STEP_S& step : kWriteSteps) {
        if ((types & step.Types) != 0 && ActiveLayout->Slots[SlotOf(step)].DevPath != nullptr &&
            !(step.BoardMayLack && BoardLacks(step))) {
            out->push_back({step.Types, SlotOf(step), EntryOf(step), step.Target == Chip::Slave});
        }
    }
}
