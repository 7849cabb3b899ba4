#include "apply/apply_package.h"

#include "support/log.h"

// Stand-in until the application driver lands: it fails rather than report images
// that were not written.
int UPDATE_ApplyPackage(UPDATE_PASS_S* /*pass*/) {
    UPDATE_LOG("the package application is not available yet\n");
    return -1;
}
