// Which partitions a direct pass writes, for the programs that check a package against
// a board before it gets there.
#pragma once

#include <cstdint>
#include <vector>

struct PASS_TARGET_S {
    uint32_t Types;  // the UpdateType bits that take the step
    int Slot;        // where the image comes from and goes to
    int PartEntry;   // partition-table entry that bounds its size
    bool SlaveChip;  // a slave chip's step, written after the main chip's
};

// The partitions that a direct pass with `types` writes on the active layout, in the
// order it writes them: the main chip's steps, then the slave chip's. Partitions the
// board lacks are left out, as the pass leaves them out.
std::vector<PASS_TARGET_S> UPDATE_PassTargets(uint32_t types);
