#include "orchestration/run_setup.h"

#include <cstring>

#include "acquisition/download_stat_file.h"
#include "flash/layout.h"
#include "orchestration/progress_file.h"
#include "orchestration/update_status.h"
#include "package/package_signature.h"
#include "support/failure_cause.h"
#include "support/log.h"

namespace {

const char* FlashTypeName(const BOARD_LAYOUT_S* layout) {
    switch (layout == nullptr ? 0 : layout->FlashType) {
        case FLASH_NOR:
            return "NOR";
        case FLASH_NAND:
            return "NAND";
        case FLASH_EMMC:
            return "eMMC";
        default:
            return "unknown";
    }
}

}  // namespace

int UPDATE_StartRun() {
    std::memset(&UpdateStatus, 0, sizeof UpdateStatus);
    std::memset(&DownloadStat, 0, sizeof DownloadStat);
    UPDATE_ClearCause();
    UPDATE_InstallProgressPublisher();
    return UPDATE_GetBoardLayout(&ActiveLayout) != 0 ? -1 : 0;
}

uint32_t UPDATE_RunBoardTypes() {
    return UPDATE_ActiveUpdateMask();
}

void UPDATE_LogRunSetup() {
    UPDATE_LOG_FILE("%s\n", UPDATE_SignaturePolicy());
    // A build for another board writes other devices: the log says which layout ran.
    UPDATE_LOG_FILE("Board layout key:%u, flash:%s\n", BOARD_LAYOUT_KEY_VALUE,
                    FlashTypeName(ActiveLayout));
}
