#include "personalisation/custom_package.h"

#include <string>

#include "personalisation/cfg_info.h"
#include "personalisation/custom_archive.h"
#include "personalisation/manu_info.h"
#include "personalisation/oem_paths.h"
#include "personalisation/oem_resources.h"
#include "support/log.h"
#include "support/own_files.h"
#include "support/runner.h"

namespace {

// Unpacks only the archive's "oem" directory, into a fresh /tmp/oem, so that no member
// lands elsewhere in /tmp (next to the package or the package's tool). 0 or the failing
// step's result.
int UnpackOem(const char* archive) {
    bool hasOem = false;
    if (UPDATE_CheckCustomArchive(archive, &hasOem) != 0) {
        UPDATE_LOG_FILE("tar file %s failed.\n", archive);
        return -1;
    }
    // The tool makes /tmp/oem itself: a link planted between a removal and "mkdir -p"
    // would take every member to where it points.
    const std::string remove = std::string("rm -rf ") + OEM_DIR;
    if (UPDATE_System(remove.c_str()) != 0 || UPDATE_CreateOwnDir(OEM_DIR, 0755) != 0) {
        UPDATE_LOG_FILE("tar file %s failed: %s is not the tool's own.\n", archive, OEM_DIR);
        return -1;
    }
    std::string cmd = std::string("mkdir -p ") + OEM_DIR;
    if (hasOem) {
        cmd += ";unzip -o " + UPDATE_ShellQuote(archive) + " '" + OEM_TOP_NAME + "/*' -d " +
               OEM_UNPACK_DIR;
    } else {
        UPDATE_LOG_FILE("%s has no %s directory: nothing to install.\n", archive, OEM_TOP_NAME);
    }
    UPDATE_LOG_FILE("%s .\n", cmd.c_str());
    int ret = UPDATE_System(cmd.c_str());
    if (ret != 0) {
        UPDATE_LOG_FILE("tar file %s failed.\n", archive);
        return ret;
    }
    if (UPDATE_CheckUnpackedTree(OEM_DIR) != 0) {
        UPDATE_System(remove.c_str());
        UPDATE_LOG_FILE("tar file %s failed.\n", archive);
        return -1;
    }
    return 0;
}

}  // namespace

int UPDATE_LoadCustom(const char* archive) {
    int ret = UnpackOem(archive);
    if (ret != 0) {
        return ret;
    }
    if (UPDATE_LoadManuInfo(OEM_MANUINFO) != 0) {
        UPDATE_LOG_FILE("UPDATE_LoadManuInfo failed.\n");
    }
    if (UPDATE_LoadCfgInfo(OEM_CFGINFO) != 0) {
        UPDATE_LOG_FILE("UPDATE_LoadCfgInfo failed.\n");
    }
    if (UPDATE_LoadLogoFile(OEM_LOGO_NAME) != 0) {
        UPDATE_LOG_FILE("UPDATE_LoadLogoFile %s failed.\n", OEM_LOGO_NAME);
    }
    if (UPDATE_LoadResFile(OEM_RES_NAME) != 0) {
        UPDATE_LOG_FILE("UPDATE_LoadLogoFile %s failed.\n", OEM_RES_NAME);
    }
    return 0;
}
