// A device's bytes as the recorder's programs see them, for tests that compare devices
// before and after a run. A flash model device is read through its window of the chip's
// image (its bytes complemented, erased flash a hole), an eMMC partition through its
// window of the eMMC's image; any other file as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace testcommon {

// Where a device's bytes are stored: `size` bytes of `image` from `base`.
struct DeviceSpan {
    std::string image;
    uint64_t base = 0;
    uint64_t size = 0;
    bool model = false;  // a flash model device: bytes complemented
};
DeviceSpan SpanOf(const std::string& path);

// FileDigest of the device's bytes from `offset`, `length` of them or up to its end.
uint64_t DeviceDigest(const std::string& path, uint64_t offset = 0,
                      uint64_t length = std::numeric_limits<uint64_t>::max());
// The digest of the device's bytes outside those of `other` where both are windows of
// one chip (a write through `other` shows there, and nowhere else): the whole digest
// when they share no bytes.
uint64_t DigestOutside(const std::string& path, const std::string& other);
// `length` bytes the device reads from `offset`, fewer at its end.
std::string DeviceRead(const std::string& path, uint64_t offset, size_t length);
// True when every byte of the device from `offset` on is erased (model) or zero.
bool DeviceBlankFrom(const std::string& path, uint64_t offset);

}  // namespace testcommon
