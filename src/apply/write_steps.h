// The direct pass's table of partition writes, as seen from outside the pass.
#pragma once

#include <cstdint>
#include <vector>

#include "apply/pass_targets.h"

// Appends the write steps that `types` asks for and the active layout has a device for.
void UPDATE_WriteStepTargets(uint32_t types, std::vector<PASS_TARGET_S>* out);
