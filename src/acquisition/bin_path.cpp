#include "acquisition/bin_path.h"

#include <cstdint>
#include <cstdio>

#include "shared/package_format.h"
#include "shared/update_request.h"
#include "support/device_tools.h"

void UPDATE_GetBinPath(const UpdateRequest* request, char* serverName, char* localPath) {
    if (request->PathFlag == 1) {
        std::snprintf(serverName, UPDATE_PATH_SIZE, "%s/%s", request->RemotePath,
                      PACKAGE_FILE_NAME);
        const uint16_t trans = UPDATE_EffectiveTrans(request->TransType);
        bool fetched = trans == TRANS_TFTP || trans == TRANS_FTP;
        std::snprintf(localPath, UPDATE_PATH_SIZE, "%s", fetched ? PATH_PACKAGE : serverName);
        return;
    }
    std::snprintf(serverName, UPDATE_PATH_SIZE, "%s",
                  request->TransType == TRANS_CLOUD ? PATH_PACKAGE : PACKAGE_FILE_NAME);
    std::snprintf(localPath, UPDATE_PATH_SIZE, "%s", PATH_PACKAGE);
}
