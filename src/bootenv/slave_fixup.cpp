/*
 * Reads the slave boot command from NVRAM, has update_nvram_ProcSlaveBootCmd rebuild it for the
 * given layout in a second buffer, and stores the result through the same item. A step that
 * returns nonzero ends the function, and its code goes back to the caller unchanged. A command
 * that needs no change is not written.
 */
#include "bootenv/slave_fixup.h"

#include <cstring>

#include "bootenv/nvram_access.h"
#include "bootenv/slave_bootcmd.h"
#include "shared/nvram_item.h"
#include "support/log.h"

namespace {

constexpr const char* kSlaveBootCmd = "slave_bootcmd";

}  // namespace

int update_nvram_FixupSlaveCmdEnv4Hi3536(uint8_t layout) {
    NVRAM_ENV_S item{};
    std::strncpy(item.szName, kSlaveBootCmd, sizeof item.szName - 1);
    int ret = update_nvram_GetEnv(&item);
    if (ret != 0) {
        UPDATE_LOG("faild to get etnv, name %s\n", kSlaveBootCmd);
        return ret;
    }
    item.szValue[sizeof item.szValue - 1] = '\0';  // whatever the driver left there
    UPDATE_LOG("%s\n", item.szValue);

    char newValue[SLAVE_CMD_SIZE] = {};
    int bChanged = 0;
    ret = update_nvram_ProcSlaveBootCmd(item.szValue, newValue, &bChanged, layout);
    if (ret != 0) {
        UPDATE_LOG("[%s:%d]Proc SlaveBootCmd Env %s=>%s err, bChanged %d, ret %d\n", __func__,
                   __LINE__, kSlaveBootCmd, item.szValue, bChanged, ret);
        return ret;
    }
    if (bChanged == 0) {
        return 0;
    }
    // Any bytes of the field beyond newValue's size would otherwise keep text of the old command.
    std::memset(item.szValue, 0, sizeof item.szValue);
    std::memcpy(item.szValue, newValue, sizeof newValue);
    ret = update_nvram_SetEnv(&item);
    if (ret != 0) {
        UPDATE_LOG("[%s:%d]To Fixed up Env %s=>%s err, ret %d\n", __func__, __LINE__, kSlaveBootCmd,
                   newValue, ret);
        return ret;
    }
    UPDATE_LOG("[%s]Fixed up Env&Value::: %s => %s OK \n", __func__, kSlaveBootCmd, newValue);
    return 0;
}
