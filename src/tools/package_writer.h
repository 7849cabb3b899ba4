// Writes a package from a PackagePlan.
#pragma once

#include <string>

#include "tools/package_plan.h"

// Checks that the format can hold `plan` and writes plan.Output. false with `error` set
// when it cannot (nothing is left at the output path then).
bool WritePackage(const PackagePlan& plan, std::string* error);
