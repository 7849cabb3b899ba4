// Whole-file reads and test data, on the host and inside a recorder alike.
#pragma once

#include <cstddef>
#include <string>

namespace testcommon {

// The whole content of `path`, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// `n` bytes of a fixed pseudo-random pattern (the same for the same seed).
std::string Pattern(size_t n, unsigned seed);

}  // namespace testcommon
