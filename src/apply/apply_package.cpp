#include "apply/apply_package.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apply/process_pass.h"
#include "apply/write_steps.h"
#include "flash/layout.h"
#include "shared/image_roles.h"
#include "shared/update_request.h"
#include "support/log.h"

namespace {

// Bits 0 to 10 each get a pass of their own; TV configuration (bit 11) never does.
constexpr int kPassBits = 11;

// Types is set afresh each time because UPDATE_ApplyPass changes it, and bits left from one pass
// would otherwise run again in the next.
int RunPass(UPDATE_PASS_S* pass, uint32_t types, const char* name) {
    pass->Types = types;
    std::snprintf(pass->Name, sizeof pass->Name, "%s", name);
    int ret = UPDATE_ApplyPass(pass);
    if (ret != 0) {
        UPDATE_LOG("update %s failed! ulRet=%d\n", name, ret);
    }
    return ret;
}

}  // namespace

int UPDATE_ApplyPackage(UPDATE_PASS_S* pass) {
    pass->FirstStage = UPDATE_IsFirstStage(pass->Request->UpdateType);
    uint32_t types = UPDATE_ImageTypes(pass->Request->UpdateType);
    if (UPDATE_IsWholeUpdate(types)) {
        types &= ~static_cast<uint32_t>(UPDATE_TYPE_ALL);
        int ret = RunPass(pass, UPDATE_TYPE_ALL, ALL_PASS_NAME);
        if (ret != 0) {
            return ret;
        }
    }
    for (int bit = 0; bit < kPassBits; ++bit) {
        if ((types & (1u << bit)) == 0) {
            continue;
        }
        int ret = RunPass(pass, 1u << bit, kImageRoles[bit].PassName);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

int UPDATE_CheckPackageFits(const UPDATE_PASS_S* pass) {
    uint32_t types = UPDATE_ImageTypes(pass->Request->UpdateType);
    if (UPDATE_IsWholeUpdate(types)) {
        types = (types & ~static_cast<uint32_t>(UPDATE_TYPE_ALL)) | UPDATE_FullPassTypes();
    }
    return UPDATE_CheckImagesFit(pass->pstFileStruct, types);
}

int UPDATE_ApplyPass(UPDATE_PASS_S* pass) {
    if (pass->Types == UPDATE_TYPE_ALL) {
        pass->Types = UPDATE_FullPassTypes();
    }
    UPDATE_LINK_S link = {};
    int ret = UPDATE_ProcessPass(pass, &link);
    if (link.Linked == 1) {
        if (std::rename(link.LinkPath, link.BinPath) != 0) {
            UPDATE_LOG("failed to rename %s to %s, error: %s\n", link.LinkPath, link.BinPath,
                       std::strerror(errno));
        } else if (::access(link.LinkPath, F_OK) == 0) {
            // The package kept its name, and a rename between two names of one file does
            // nothing: the second name would hold the package's space for good.
            ::unlink(link.LinkPath);
        }
    }
    return ret;
}

uint32_t UPDATE_FullPassTypes() {
    return UPDATE_ActiveUpdateMask() & UPDATE_TYPE_ALL;
}
