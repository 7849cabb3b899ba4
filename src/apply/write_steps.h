// The partition writes of a direct pass.
#pragma once

#include "shared/update_pass.h"

// The partition write steps of a direct pass, with their progress values. 0, or the
// result of a failing step that stops the pass.
int UPDATE_RunWriteSteps(const UPDATE_PASS_S* pass);
