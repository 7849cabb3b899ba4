// A pass written by this tool itself.
#pragma once

#include "shared/update_pass.h"

// Prepares the system, writes the pass's images in their fixed order and then the slave
// chip's. 0 or the pass's failure.
int UPDATE_WriteDirect(UPDATE_PASS_S* pass);
