// Writes a package from a PackageSpec.
#pragma once

#include <string>

#include "package/tools/package_spec.h"

// Checks that the format can hold `spec` and writes spec.Output. false with `error` set
// when it cannot (nothing is left at the output path then).
bool WritePackage(const PackageSpec& spec, std::string* error);
