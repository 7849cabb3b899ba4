#include "apply/process_pass.h"

#include <cstdio>

#include "apply/direct_route.h"
#include "apply/handover.h"
#include "apply/package_checks.h"
#include "apply/package_positions.h"
#include "apply/write_steps.h"
#include "personalisation/oem_paths.h"
#include "shared/update_request.h"
#include "support/log.h"
#include "support/runner.h"

int UPDATE_ProcessPass(UPDATE_PASS_S* pass, UPDATE_LINK_S* link) {
    // Every pass tests again: an earlier pass's tool may have left the file changed.
    int ret = UPDATE_CheckPackage(pass->CrcNum, pass->Request->ForceFlag, pass->pszBinFile,
                                  pass->pstFileStruct);
    if (ret != 0) {
        return ret;
    }
    if (UPDATE_CheckImagesFit(pass->pstFileStruct, pass->Types) != 0) {
        return -1;
    }
    UPDATE_LOG_FILE("rm oem \n");
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "rm -rf %s", OEM_DIR);
    ret = UPDATE_System(cmd);
    if (ret != 0) {
        UPDATE_LOG_FILE("rm oem : %s failed.\n", cmd);
        return ret;
    }
    if (pass->FirstStage && UPDATE_ToolImage(pass->pstFileStruct).FileLength != 0) {
        return UPDATE_HandOverPass(pass, link);
    }
    return UPDATE_WriteDirect(pass);
}
