#include "frontend/start_log.h"

#include <cstddef>
#include <cstdio>

#include "flash/layout.h"
#include "frontend/parse_args.h"
#include "package/package_signature.h"
#include "shared/update_request.h"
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

void UPDATE_LogStart(int argc, char** argv, const UpdateRequest* request) {
    // The joined command line is cut at 511 characters; an element that does not fit
    // whole is cut too, so the line always shows the words it starts with.
    char line[512] = {0};
    size_t used = 0;
    bool mask_next = false;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        const char* word = mask_next ? PASSWORD_MASK : argv[i];
        mask_next = UPDATE_TakesPassword(argv[i]);
        int n = std::snprintf(line + used, sizeof line - used, "%s ", word);
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof line - 1) {
            used = sizeof line - 1;
            break;
        }
        used += static_cast<size_t>(n);
    }
    line[sizeof line - 1] = '\0';
    UPDATE_LOG("Start update process: %s\n", line);
    UPDATE_LOG_FILE("TransType:%u, UpdateType:%u, ForceFlag:%u, remote:%s, user:%s, password:%s\n",
                    request->TransType, request->UpdateType, request->ForceFlag, request->Remote,
                    request->User, PASSWORD_MASK);
    UPDATE_LOG_FILE("%s\n", UPDATE_SignaturePolicy());
    // A build for another board writes other devices: the log says which layout ran.
    UPDATE_LOG_FILE("Board layout key:%u, flash:%s\n", BOARD_LAYOUT_KEY_VALUE,
                    FlashTypeName(ActiveLayout));
}
