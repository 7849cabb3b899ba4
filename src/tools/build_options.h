// The command line and manifest of mkpackage.
#pragma once

#include <string>

#include "tools/package_plan.h"

enum class OptionsResult { Build, Help, Error };

// Fills `plan` from argv; on Error, `error` says why.
OptionsResult ParseBuildOptions(int argc, char** argv, PackagePlan* plan, std::string* error);
// Adds the lines of a manifest file to `plan`; image paths are taken relative to the
// manifest's directory. false with `error` set on a bad line.
bool ReadManifest(const std::string& path, PackagePlan* plan, std::string* error);
