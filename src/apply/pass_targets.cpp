/*
 * Gathers in a new vector the targets UPDATE_WriteStepTargets appends for `types`.
 */
#include "apply/pass_targets.h"

#include "apply/write_steps.h"

std::vector<PASS_TARGET_S> UPDATE_PassTargets(uint32_t types) {
    std::vector<PASS_TARGET_S> targets;
    UPDATE_WriteStepTargets(types, &targets);
    return targets;
}
