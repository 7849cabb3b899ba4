// Puts an accepted package on the device: one pass for the full update, then one per
// further type, each handed to the package's own tool or written directly.
#pragma once

#include <cstdint>

#include "shared/update_pass.h"

// Fills Types and Name for each pass and runs it. 0, or the first failing pass's result.
int UPDATE_ApplyPackage(UPDATE_PASS_S* pass);
// Whether every image that the passes of `pass->Request` would write fits its partition
// on the active board: 0, or -1 with the first image that does not named.
int UPDATE_CheckPackageFits(const UPDATE_PASS_S* pass);
// One pass: its types completed from the layout and the request, then processed; a
// link made for a handover is given its package name back afterwards.
int UPDATE_ApplyPass(UPDATE_PASS_S* pass);
// The types the full-update pass writes on the active layout.
uint32_t UPDATE_FullPassTypes();
