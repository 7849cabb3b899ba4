// The two routes of a pass once its checks have passed.
#pragma once

#include "apply/link_package.h"
#include "shared/update_pass.h"

// Unpacks the package's own tool and lets it run the pass, the package kept under a
// second name meanwhile. The relaunched tool's result, or the first failure's.
int UPDATE_HandOverPass(UPDATE_PASS_S* pass, UPDATE_LINK_S* link);
// Prepares the system, writes the pass's images in their fixed order and then the slave
// chip's. 0 or the pass's failure.
int UPDATE_WriteDirect(UPDATE_PASS_S* pass);
// The partition write steps of a direct pass, with their progress values. 0, or the
// result of a failing step that stops the pass.
int UPDATE_RunWriteSteps(const UPDATE_PASS_S* pass);
