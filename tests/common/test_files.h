// Whole-file reads for tests, on the host and inside a recorder alike.
#pragma once

#include <string>

namespace testcommon {

// The whole content of `path`, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace testcommon
