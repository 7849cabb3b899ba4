// The slave chip's images, written in the same pass as their main-chip counterparts.
#pragma once

#include <cstdint>
#include <vector>

#include "apply/pass_targets.h"

struct UPDATE_PASS_S;

// Writes the slave kernel, program and boot loader that the pass's types call for and
// the board has, publishing progress 90 and 95. 0, or the first failing write's result.
int UPDATE_UpdateSlave(const UPDATE_PASS_S* pass);
// Appends the slave partitions that a pass with `types` writes on the active layout.
void UPDATE_SlaveTargets(uint32_t types, std::vector<PASS_TARGET_S>* out);
