#include "acquisition/bin_path.h"

#include <cstdint>
#include <cstdio>

#include "acquisition/transport.h"
#include "shared/package_format.h"
#include "shared/update_request.h"
#include "support/device_tools.h"

void UPDATE_GetBinPath(const UpdateRequest* request, char* serverName, char* localPath) {
    if (request->PathFlag == 1) {
        std::snprintf(serverName, UPDATE_PATH_SIZE, "%s/%s", request->RemotePath,
                      PACKAGE_FILE_NAME);
        std::snprintf(localPath, UPDATE_PATH_SIZE, "%s",
                      UPDATE_ClientFetched(request->TransType) ? PATH_PACKAGE : serverName);
        return;
    }
    std::snprintf(serverName, UPDATE_PATH_SIZE, "%s",
                  request->TransType == TRANS_CLOUD ? PATH_PACKAGE : PACKAGE_FILE_NAME);
    std::snprintf(localPath, UPDATE_PATH_SIZE, "%s", PATH_PACKAGE);
}
