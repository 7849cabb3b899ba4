// The slave chip's images, written in the same pass as their main-chip counterparts.
#pragma once

struct UPDATE_PASS_S;

// Writes the slave kernel, program and boot loader that the pass's types call for and
// the board has, publishing progress 90 and 95. 0, or the first failing write's result.
int UPDATE_UpdateSlave(const UPDATE_PASS_S* pass);
