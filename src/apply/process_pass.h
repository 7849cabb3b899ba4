// One pass of a package application once its types are known.
#pragma once

#include "apply/link_package.h"
#include "shared/update_pass.h"

// The checks of a pass, then the handover or the direct route. 0 or the pass's failure.
int UPDATE_ProcessPass(UPDATE_PASS_S* pass, UPDATE_LINK_S* link);
