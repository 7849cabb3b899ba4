#pragma once

#include "apply/update_pass.h"

// Puts an accepted package on the device: one pass for the full update, then one per
// further type, each handed to the package's own tool or written directly.
int UPDATE_ApplyPackage(UPDATE_PASS_S* pass);
