// Digests and partial reads of large sparse files: the flash model's images and the
// block-device stand-ins, which are mostly holes. Only stored data is read, so a test
// may compare whole devices before and after a run at little cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace testcommon {

// A digest of the bytes of `path` from `offset`, `length` of them or up to its end:
// equal contents give equal digests, however much of them the file keeps as holes.
// A file that cannot be read has the digest 0.
uint64_t FileDigest(const std::string& path, uint64_t offset = 0,
                    uint64_t length = std::numeric_limits<uint64_t>::max());
// True when every byte of `path` from `offset` to its end is zero (a hole or stored
// zeros); false when it cannot be read.
bool ZeroFrom(const std::string& path, uint64_t offset);
// The same for `length` bytes from `offset` (fewer at the end of the file).
bool ZeroIn(const std::string& path, uint64_t offset, uint64_t length);
// `length` bytes of `path` from `offset`, fewer at its end.
std::string ReadAt(const std::string& path, uint64_t offset, size_t length);

}  // namespace testcommon
