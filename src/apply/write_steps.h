// The partition writes of a direct pass, main chip and slave chip, as one table.
#pragma once

#include <cstdint>
#include <vector>

#include "apply/pass_targets.h"

struct SUB_IMAGE_TABLE_S;
struct UPDATE_PASS_S;

// 0 when every image that a pass of `types` writes (main chip and slave chip) ends inside
// its partition of the active board; -1, with a message naming the first image that does
// not, its length and the partition's size, otherwise. Absent images write nothing.
int UPDATE_CheckImagesFit(const SUB_IMAGE_TABLE_S* table, uint32_t types);

// The main chip's write steps of a pass, in their fixed order, with their progress
// values; a step whose image the package lacks keeps its partition. 0, or the result of
// a failing step that stops the pass.
int UPDATE_RunWriteSteps(const UPDATE_PASS_S* pass);
// Writes the slave kernel, program and boot loader that the pass's types call for and
// the board has, publishing progress 90 and 95. 0, or the first failing write's result.
int UPDATE_UpdateSlave(const UPDATE_PASS_S* pass);
// Appends the steps, main chip's then slave chip's, that `types` asks for and the active
// layout has a partition for.
void UPDATE_WriteStepTargets(uint32_t types, std::vector<PASS_TARGET_S>* out);
