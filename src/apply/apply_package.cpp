// Not built yet: says so and fails, so that no run reports a success it did not earn.
#include "apply/apply_package.h"

#include "support/log.h"

int UPDATE_ApplyPackage(UPDATE_PASS_S* /*pass*/) {
    UPDATE_LOG("the package application is not available yet\n");
    return -1;
}
