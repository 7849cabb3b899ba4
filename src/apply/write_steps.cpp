// The partition writes of a direct pass, in their fixed order, as one table.
#include "apply/write_steps.h"

#include "apply/package_positions.h"
#include "apply/pass_routes.h"
#include "flash/flash_prep.h"
#include "flash/layout.h"
#include "flash/partition_writer.h"
#include "package/subimage_table.h"
#include "shared/progress_sink.h"
#include "shared/update_request.h"
#include "support/log.h"

namespace {

struct WRITE_STEP_S {
    uint32_t Bit;              // UpdateType bit that asks for the step
    const char* Announcement;  // nullptr: the step's preparation announces it
    int Slot;                  // where the image comes from and goes to
    int PartEntry;             // partition-table entry that gives the size
    const char* FailMessage;   // nullptr: a failing write does not stop the pass
    bool RemountConfig;        // put the configuration file system read-only first
    bool EntryOnConsole;       // the entry line goes to the console too
    uint32_t Progress;         // published after the step, run or not; 0 for none
};

// TV configuration has its step for completeness, but no pass ever carries its bit.
constexpr WRITE_STEP_S kWriteSteps[] = {
    {UPDATE_TYPE_UIMAGE, "update uImage......\n", SLOT_KERNEL, PART_KERNEL,
     "update uImage failed.\n", false, true, 60},
    {UPDATE_TYPE_PROGRAM, "update program......\n", SLOT_PROGRAM, PART_PROGRAM,
     "update program failed.\n", false, false, 65},
    {UPDATE_TYPE_TVCONFIG, "update tvconfig......\n", SLOT_TVCONFIG, PART_TVCONFIG,
     "update tvconfig failed.\n", false, false, 70},
    {UPDATE_TYPE_ACTIVEX, "update web oem activex & logo......\n", SLOT_ACTIVEX, PART_ACTIVEX,
     nullptr, false, false, 80},
    {UPDATE_TYPE_UBOOT, "loading u-boot.bin....\n", SLOT_UBOOT, PART_UBOOT,
     "update uboot failed.\n", false, false, 85},
    {UPDATE_TYPE_CONFIG, "loading config....\n", SLOT_CONFIG, PART_CONFIG, nullptr, true, false, 0},
};

int WriteStep(const UPDATE_PASS_S* pass, const WRITE_STEP_S& step) {
    if (step.RemountConfig) {
        UPDATE_RemountConfigRo();
    }
    UPDATE_LOG("%s", step.Announcement);
    const SUB_IMAGE_S& entry = UPDATE_SlotImage(pass->pstFileStruct, step.Slot);
    UPDATE_LogWrite(step.EntryOnConsole ? LOG_SINK_BOTH : LOG_SINK_FILE, __FILE_NAME__, __LINE__,
                    "read FileName:%.*s, FileLength:%d, FileOffset: %d, FlashOffset:%d\n",
                    static_cast<int>(sizeof entry.FileName), entry.FileName,
                    static_cast<int>(entry.FileLength), static_cast<int>(entry.FileOffset),
                    static_cast<int>(entry.FlashOffset));
    const char* device = ActiveLayout->Slots[step.Slot].DevPath;
    if (device == nullptr) {
        UPDATE_LOG("this board has no partition for %.*s\n",
                   static_cast<int>(sizeof entry.FileName), entry.FileName);
        return -1;
    }
    const uint32_t partSize =
        static_cast<uint32_t>(ActiveLayout->PartTable[step.PartEntry].PartSize);
    return UPDATE_WriteFlash(device, pass->pszBinFile, partSize, ActiveLayout->FlashType,
                             entry.FileOffset, entry.FileLength, entry.FlashOffset);
}

}  // namespace

int UPDATE_RunWriteSteps(const UPDATE_PASS_S* pass) {
    for (const WRITE_STEP_S& step : kWriteSteps) {
        if ((pass->Types & step.Bit) != 0) {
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

void UPDATE_WriteStepTargets(uint32_t types, std::vector<PASS_TARGET_S>* out) {
    if (ActiveLayout == nullptr) {
        return;
    }
    for (const WRITE_STEP_S& step : kWriteSteps) {
        if ((types & step.Bit) != 0 && ActiveLayout->Slots[step.Slot].DevPath != nullptr) {
            out->push_back({step.Bit, step.Slot, step.PartEntry});
        }
    }
}
