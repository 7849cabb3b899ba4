/*
 * Writes the slave chip's kernel, program and boot loader from the package, in the order of one
 * step table. UPDATE_UpdateSlave performs the steps and UPDATE_SlaveTargets only lists them; both
 * ask Taken, so the list follows the same selection as the writes. ActiveLayout supplies devices,
 * sizes and flash type to both.
 */
#include "apply/slave_images.h"

#include "flash/layout.h"
#include "flash/partition_writer.h"
#include "package/subimage_table.h"
#include "shared/progress_sink.h"
#include "shared/update_pass.h"
#include "shared/update_request.h"
#include "support/log.h"

namespace {

struct SLAVE_STEP_S {
    uint32_t Types;  // either bit takes the step
    int Part;        // partition-table entry; a zero size means no such partition
    int Slot;
    const char* Announce;
    const char* Failure;
    int Progress;  // published after the step, taken or not; 0 for none
};

// Each mask joins a main-chip type with its slave counterpart, so a pass for UPDATE_TYPE_PROGRAM
// alone also writes the slave program.
constexpr SLAVE_STEP_S SlaveSteps[] = {
    {UPDATE_TYPE_UIMAGE | UPDATE_TYPE_SLAVE_KERNEL, PART_KERNEL_SLAVE, SLOT_SLAVE_KERNEL,
     "update slave uImage......\n", "update slave uImage failed.\n", 90},
    {UPDATE_TYPE_PROGRAM | UPDATE_TYPE_SLAVE_PROGRAM, PART_PROGRAM_SLAVE, SLOT_SLAVE_PROGRAM,
     "update slave program......\n", "update slave program failed.\n", 95},
    {UPDATE_TYPE_UBOOT | UPDATE_TYPE_SLAVE_UBOOT, PART_UBOOT_SLAVE, SLOT_SLAVE_UBOOT,
     "loading slave u-boot.bin....\n", "update uboot failed.\n", 0},
};

// A step needs a matching type bit, a partition of nonzero size and a device path. A board lacking
// either of the last two skips the step without an error.
bool Taken(uint32_t types, const SLAVE_STEP_S& step) {
    return (types & step.Types) != 0 && ActiveLayout->PartTable[step.Part].PartSize != 0 &&
           ActiveLayout->Slots[step.Slot].DevPath != nullptr;
}

// A skipped step returns 0 like a successful write, so the caller goes on and publishes its
// progress.
int WriteSlave(const UPDATE_PASS_S& pass, const SLAVE_STEP_S& step) {
    if (!Taken(pass.Types, step)) {
        return 0;
    }
    const PART_INFO_S& part = ActiveLayout->PartTable[step.Part];
    const PART_SLOT_S& slot = ActiveLayout->Slots[step.Slot];
    UPDATE_LOG("%s", step.Announce);
    // The slot's ImageIndex picks the table entry, whose FileOffset says where to read in the
    // package and FlashOffset where the image belongs on flash.
    const SUB_IMAGE_S& image = pass.pstFileStruct->Entry(slot.ImageIndex);
    UPDATE_LOG_FILE("read FileName:%s, FileLength:%d, FileOffset: %d, FlashOffset:%d\n",
                    image.FileName, static_cast<int>(image.FileLength),
                    static_cast<int>(image.FileOffset), static_cast<int>(image.FlashOffset));
    int ret = UPDATE_WriteFlash(slot.DevPath, pass.pszBinFile, static_cast<uint32_t>(part.PartSize),
                                ActiveLayout->FlashType, image.FileOffset, image.FileLength,
                                image.FlashOffset);
    if (ret != 0) {
        UPDATE_LOG_FILE("%s", step.Failure);
    }
    return ret;
}

}  // namespace

// The first failure stops the rest: if the program write fails, 90 has been published but 95 is
// not, and the boot loader is left untouched.
int UPDATE_UpdateSlave(const UPDATE_PASS_S* pass) {
    for (const SLAVE_STEP_S& step : SlaveSteps) {
        int ret = WriteSlave(*pass, step);
        if (ret != 0) {
            return ret;
        }
        // The boot loader's 0 means no report, so progress stays at 95 instead of falling back to
        // 0.
        if (step.Progress != 0) {
            UPDATE_PublishProgress(static_cast<uint32_t>(step.Progress));
        }
    }
    return 0;
}

void UPDATE_SlaveTargets(uint32_t types, std::vector<PASS_TARGET_S>* out) {
    // This test must come before the loop, because Taken reads ActiveLayout without checking it.
    // With no layout, `out` keeps what it already held.
    if (ActiveLayout == nullptr) {
        return;
    }
    for (const SLAVE_STEP_S& step : SlaveSteps) {
        if (Taken(types, step)) {
            out->push_back({step.Types, step.Slot, step.Part});
        }
    }
}
