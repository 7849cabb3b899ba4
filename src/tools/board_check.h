// mkpackage's look at a planned package from the board's side.
#pragma once

#include <string>
#include <vector>

#include "tools/package_plan.h"

// Refuses (false, `error` set) an image larger than the partition it goes to. Collects
// in `warnings` what an update of the board would miss: a partition that an "all"
// update writes, or the slave counterpart of an image the package carries, without an
// image in the package. Needs the plan's images placed (PlaceImages).
bool CheckAgainstBoard(const PackagePlan& plan, std::vector<std::string>* warnings,
                       std::string* error);
