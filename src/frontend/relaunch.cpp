#include "frontend/relaunch.h"

#include "acquisition/bin_path.h"
#include "acquisition/remote_fetch.h"
#include "apply/handover.h"
#include "apply/launch_update.h"
#include "apply/package_checks.h"
#include "apply/package_positions.h"
#include "apply/relaunch_encoders.h"
#include "frontend/check_remote.h"
#include "frontend/usage.h"
#include "orchestration/progress_file.h"
#include "package/package_location.h"
#include "package/subimage_table.h"
#include "shared/update_request.h"
#include "support/log.h"

int UPDATE_RelaunchFromPackage(UpdateRequest* request, char* szExtraPara) {
    if (request->TransType > TRANS_CLOUD) {
        UPDATE_Usage();
        return -1;
    }
    int ret = UPDATE_CheckRemote(request);
    if (ret != 0) {
        UPDATE_CloseLog();
        return ret;
    }
    char serverName[UPDATE_PATH_SIZE] = {};
    char localPath[UPDATE_PATH_SIZE] = {};
    UPDATE_GetBinPath(request, serverName, localPath);
    ret = UPDATE_GetRemoteBin(request->TransType, request->Remote, request->User, request->Password,
                              serverName, request->Url);
    if (ret != 0) {
        UPDATE_LOG("Get File failed.\n");
        UPDATE_ReportFail(ret);
        return ret;
    }
    SubImageTablePtr table = UPDATE_ReadSubImageTable(localPath);
    if (!table) {
        UPDATE_LOG("update failed! please try again!\n");
        UPDATE_ReportFail(-1);
        return -1;
    }
    if (UPDATE_ToolImage(table.get()).FileLength == 0) {
        UPDATE_LOG("RelocateUpdate failed.\n");
        UPDATE_ReportFail(0);
        return -1;
    }
    // The package's tool is code from outside: it runs only from a package that is what
    // its head announces.
    ret = UPDATE_CheckPackage(UPDATE_AnnouncedCrc(localPath), request->ForceFlag, localPath,
                              table.get());
    if (ret != 0) {
        UPDATE_ReportFail(ret);
        return ret;
    }
    ret = UPDATE_UnpackPackageTool(table.get(), localPath);
    if (ret != 0) {
        UPDATE_LOG("RelocateUpdate failed.\n");
        UPDATE_ReportFail(ret);
        return ret;
    }
    char dir[UPDATE_PATH_SIZE] = {};
    ret = UPDATE_GetBinDir(localPath, dir, sizeof dir);
    if (ret != 0) {
        return ret;
    }
    char szUpdatePara[UPDATE_PARA_SIZE] = {};
    UPDATE_EncodePara(request, szExtraPara, szUpdatePara);
    return UPDATE_LaunchUpdate(dir, szUpdatePara);
}
