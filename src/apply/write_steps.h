// The partition writes of a direct pass, main chip and slave chip, as one table.
#pragma once

struct UPDATE_PASS_S;

// The main chip's write steps of a pass, in their fixed order, with their progress
// values. 0, or the result of a failing step that stops the pass.
int UPDATE_RunWriteSteps(const UPDATE_PASS_S* pass);
// Writes the slave kernel, program and boot loader that the pass's types call for and
// the board has, publishing progress 90 and 95. 0, or the first failing write's result.
int UPDATE_UpdateSlave(const UPDATE_PASS_S* pass);
