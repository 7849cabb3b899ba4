#include "personalisation/custom_package.h"

#include "support/log.h"

// Stand-in until the customisation archive lands: it fails rather than report an
// archive that was not installed.
int UPDATE_LoadCustom(const char* /*archive*/) {
    UPDATE_LOG("the customisation archive is not available yet\n");
    return -1;
}
