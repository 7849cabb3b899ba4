#include "orchestration/package_update.h"

#include "support/log.h"

// Stand-in until the update worker lands: it fails, so no run reports an update it did
// not make.
int UPDATE_RunPackageUpdate(UpdateRequest* /*request*/) {
    UPDATE_LOG("the package update is not available yet\n");
    return -1;
}
