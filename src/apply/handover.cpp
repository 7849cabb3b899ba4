// The first stage of a run: the images are written by the tool that came with them.
#include "apply/handover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "apply/launch_update.h"
#include "apply/package_positions.h"
#include "apply/relaunch_encoders.h"
#include "package/package_location.h"
#include "package/unpack.h"
#include "shared/package_format.h"
#include "shared/progress_sink.h"
#include "shared/status_sink.h"
#include "shared/update_request.h"
#include "support/device_tools.h"
#include "support/log.h"
#include "support/package_file.h"
#include "support/runner.h"

namespace {

constexpr uint32_t kHandOverProgress = 20;

// The directory the relaunched tool reads the package from: the package's own, or /tmp
// after a copy when the package lies where the update may take it away.
int PackageDirectory(const char* pszBinFile, char* dir) {
    if (UPDATE_NeedRelocate(pszBinFile) != 1) {
        return UPDATE_GetBinDir(pszBinFile, dir, UPDATE_PATH_SIZE);
    }
    UPDATE_LOG("update relocate %s -> %s\n", pszBinFile, PATH_PACKAGE);
    // cp writes into the tool's own fresh file, never through a name planted in /tmp.
    if (UPDATE_PreparePackageFile() != 0) {
        UPDATE_LOG_FILE("relocate: cannot create %s\n", PATH_PACKAGE);
        return -1;
    }
    const std::string cmd = "cp -f " + UPDATE_ShellQuote(pszBinFile) + " " + PATH_PACKAGE;
    int ret = UPDATE_System(cmd.c_str());
    if (ret != 0) {
        UPDATE_LOG_FILE("relocate cmd %s failed.\n", cmd.c_str());
        // A copy cut short (a full /tmp) is no package, and its room is what the
        // failure's own progress value needs.
        ::unlink(PATH_PACKAGE);
        return ret;
    }
    std::snprintf(dir, UPDATE_PATH_SIZE, "%s", "/tmp");
    return 0;
}

}  // namespace

int UPDATE_UnpackPackageTool(const SUB_IMAGE_TABLE_S* table, const char* pszBinFile) {
    const SUB_IMAGE_S& tool = UPDATE_ToolImage(table);
    if (tool.FileLength == 0) {
        return -1;
    }
    return UPDATE_UnpackUpdateTool(tool, pszBinFile);
}

int UPDATE_HandOverPass(UPDATE_PASS_S* pass, UPDATE_LINK_S* link) {
    char szUpdatePara[UPDATE_PARA_SIZE] = {};
    int ret = UPDATE_UnpackPackageTool(pass->pstFileStruct, pass->pszBinFile);
    if (ret != 0) {
        return ret;
    }
    UPDATE_EncodeType(pass->Types, 0, szUpdatePara);
    // Never " -r": the relaunched tool must not reboot while this stage still waits.
    UPDATE_EncodeFlags(pass->Request->ForceFlag, 0, szUpdatePara);
    UPDATE_LOG("after encode, szUpdatePara: %s\n", szUpdatePara);

    char dir[UPDATE_PATH_SIZE] = {};
    ret = PackageDirectory(pass->pszBinFile, dir);
    if (ret != 0) {
        return ret;
    }
    // A name cut short would link, and later rename back, some other file.
    const int linkLen =
        std::snprintf(link->LinkPath, sizeof link->LinkPath, "%s/ln%s", dir, pass->Name);
    const int binLen =
        std::snprintf(link->BinPath, sizeof link->BinPath, "%s/%s", dir, PACKAGE_FILE_NAME);
    if (linkLen < 0 || binLen < 0 || static_cast<size_t>(linkLen) >= sizeof link->LinkPath ||
        static_cast<size_t>(binLen) >= sizeof link->BinPath) {
        UPDATE_LOG("package directory too long for its second name: %s\n", dir);
        link->LinkPath[0] = link->BinPath[0] = '\0';
        return -1;
    }
    if (UPDATE_LinkPackage(link) != 0) {
        return -1;
    }
    link->Linked = 1;
    // The package's tool writes the images and reports its steps in the same file.
    UPDATE_ReportState(UPDATE_STATE_E::Writing);
    UPDATE_PublishProgress(kHandOverProgress);
    return UPDATE_LaunchUpdate(dir, szUpdatePara);
}
