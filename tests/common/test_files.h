// Whole-file reads and writes and test data, on the host and inside a recorder alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testcommon {

// The whole content of `path`, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The same as bytes.
std::vector<unsigned char> ReadBytes(const std::string& path);

// Replaces the content of `path` in place (the file keeps its inode, so a bind-mounted
// pseudo-file of the recorder stays what it is). False, with a test failure added, when
// it cannot be written.
bool WriteFile(const std::string& path, std::string_view bytes);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

// `n` bytes of a fixed pseudo-random pattern (the same for the same seed).
std::string Pattern(size_t n, unsigned seed);

// `len` bytes that differ from one 2 KiB page to the next and never hold 0xff, so that
// no written byte reads as erased flash.
std::vector<unsigned char> FlashPattern(size_t len, unsigned seed = 1);

}  // namespace testcommon
