// Helpers for the package and package-tool tests: scratch directories, file patches, and
// the package builder and inspector of the build.
#pragma once

#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/test_files.h"

namespace testcommon {

using ToolRun = ProgramRun;

// Runs BUILD_DIR/bin/NAME with `args` and collects what it printed.
ToolRun RunTool(const std::string& name, const std::vector<std::string>& args);

// A fresh, empty directory under /tmp.
std::string MakeDir(const std::string& tag);

// Overwrites bytes of an existing file at `offset`.
void PatchFile(const std::string& path, long offset, const std::string& bytes);

// Builds `dir`/Program.bin with mkpackage: --inner INN --pub PUB --board BOARD plus
// `args`; fails the calling test when mkpackage does. Returns the package path.
std::string BuildPackage(const std::string& dir, const std::vector<std::string>& args);

}  // namespace testcommon
