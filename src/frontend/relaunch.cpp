#include "frontend/relaunch.h"

#include "frontend/command_line.h"
#include "frontend/update_request.h"
#include "support/log.h"

int UPDATE_RelaunchFromPackage(UpdateRequest* request, char* /*szExtraPara*/) {
    if (request->TransType > TRANS_CLOUD) {
        UPDATE_Usage();
        return -1;
    }
    int ret = UPDATE_CheckRemote(request);
    if (ret != 0) {
        UPDATE_CloseLog();
        return ret;
    }
    // The hand-over itself is not built yet: fail rather than drop the words unseen.
    UPDATE_LOG("the pass-through relaunch is not available yet\n");
    return -1;
}
