// Steps of a run that this build does not carry yet. Each says so and fails, so that no
// run reports a success it did not earn.
#include <cstdio>

#include "flash/single_image.h"
#include "frontend/applets.h"
#include "frontend/command_line.h"
#include "frontend/relaunch.h"
#include "frontend/update_request.h"
#include "support/log.h"

namespace {

int NotAvailable(const char* step) {
    UPDATE_LOG("%s is not available yet\n", step);
    return -1;
}

int AppletNotAvailable(const char* applet) {
    std::fprintf(stderr, "update: %s is not available yet\n", applet);
    return -1;
}

}  // namespace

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
    return NotAvailable("the pass-through relaunch");
}

int UPDATE_LoadImage(const UpdateRequest* /*request*/) {
    return NotAvailable("the single-image update");
}

int FLASHCP_Main(int /*argc*/, char** argv) {
    return AppletNotAvailable(argv[0]);
}

int FLASH_ERASEALL_Main(int /*argc*/, char** argv) {
    return AppletNotAvailable(argv[0]);
}
