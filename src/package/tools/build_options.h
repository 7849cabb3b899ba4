// The command line and manifest of mkpackage.
#pragma once

#include <string>

#include "package/tools/package_spec.h"

// The --help text.
extern const char* const MKPACKAGE_USAGE;

enum class OptionsResult { Build, Help, Error };

// Fills `spec` from argv; on Error, `error` says why.
OptionsResult ParseBuildOptions(int argc, char** argv, PackageSpec* spec, std::string* error);
// Adds the lines of a manifest file to `spec`; image paths are taken relative to the
// manifest's directory. false with `error` set on a bad line.
bool ReadManifest(const std::string& path, PackageSpec* spec, std::string* error);
