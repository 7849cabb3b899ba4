#include "flash/flash_prep.h"

#include "flash/layout.h"
#include "support/log.h"

void UPDATE_UnlockFlash() {
    if (ActiveLayout == nullptr || ActiveLayout->FlashType != FLASH_NOR) {
        return;
    }
    UPDATE_LOG("the flash unlock is not available yet\n");
}
