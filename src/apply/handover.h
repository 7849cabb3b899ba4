// The first stage of a pass: the images are written by the tool that came with them.
#pragma once

#include "apply/link_package.h"
#include "shared/update_pass.h"

// Unpacks the package's own tool and lets it run the pass, the package kept under a
// second name meanwhile. The relaunched tool's result, or the first failure's.
int UPDATE_HandOverPass(UPDATE_PASS_S* pass, UPDATE_LINK_S* link);
