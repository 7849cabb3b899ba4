/*
 * Turns a device path of a recorder into the stretch of the file that stores its bytes, then
 * digests, reads or blank-checks that stretch. SpanOf makes this translation for each of the
 * public functions, trying an eMMC window, then a flash model, then a plain file. Digests and the
 * blank check work on the bytes as stored; only DeviceRead undoes the model's complement.
 */
#include "common/device_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "common/file_digest.h"
#include "flash_device.h"

namespace testcommon {

namespace {

// An eMMC partition DIR/dev/NAME of a recorder is the stretch of DIR/dev/mmcblk0 that
// DIR/.sim/mmc_windows gives it.
bool EmmcWindow(const std::string& path, DeviceSpan* span) {
    // The last "/dev/" splits the path, so DIR may contain one itself: /tmp/r/dev/p2 gives /tmp/r
    // and p2.
    const size_t dev = path.rfind("/dev/");
    if (dev == std::string::npos) {
        return false;
    }
    const std::string dir = path.substr(0, dev);
    std::ifstream table(dir + "/.sim/mmc_windows");
    std::string name;
    uint64_t base = 0;
    uint64_t size = 0;
    // Base and size are read as decimal; a missing table ends the loop at once and the path counts
    // as no window.
    while (table >> name >> base >> size) {
        if (path.compare(dev + 5, std::string::npos, name) == 0) {
            *span = {dir + "/dev/mmcblk0", base, size, false};
            return true;
        }
    }
    return false;
}

}  // namespace

DeviceSpan SpanOf(const std::string& path) {
    if (DeviceSpan window; EmmcWindow(path, &window)) {
        return window;
    }
    if (flashmodel::Device::exists(path)) {
        if (std::unique_ptr<flashmodel::Device> device = flashmodel::Device::open(path, nullptr)) {
            const flashmodel::Geometry& g = device->geometry();
            return {flashmodel::Device::image_path(path, g), g.offset, g.size, true};
        }
    }
    // Also reached when a model fails to open. A path that cannot be stat'ed becomes an empty
    // span.
    struct stat st {};
    const uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return {path, 0, size, false};
}

uint64_t DeviceDigest(const std::string& path, uint64_t offset, uint64_t length) {
    const DeviceSpan span = SpanOf(path);
    // Clamped so that span.size - begin below cannot wrap around.
    const uint64_t begin = std::min(offset, span.size);
    return FileDigest(span.image, span.base + begin, std::min(length, span.size - begin));
}

uint64_t DigestOutside(const std::string& path, const std::string& other) {
    const DeviceSpan span = SpanOf(path);
    const DeviceSpan cut = SpanOf(other);
    const uint64_t end = span.base + span.size;
    const uint64_t cut_end = cut.base + cut.size;
    if (path == other || span.image != cut.image || cut_end <= span.base || cut.base >= end) {
        return path == other ? 0 : DeviceDigest(path);
    }
    // Both are relative to the span: base 0x100, size 0x300 and a cut of 0x200 to 0x300 give head
    // 0x100 and tail 0x200.
    const uint64_t head = std::max(span.base, cut.base) - span.base;
    const uint64_t tail = std::min(end, cut_end) - span.base;
    const uint64_t before = FileDigest(span.image, span.base, head);
    const uint64_t after = FileDigest(span.image, span.base + tail, span.size - tail);
    // The multiplication makes the order of the two digests count.
    return before * 1099511628211ull ^ after;
}

std::string DeviceRead(const std::string& path, uint64_t offset, size_t length) {
    const DeviceSpan span = SpanOf(path);
    if (offset >= span.size) {
        return {};
    }
    std::string bytes = ReadAt(span.image, span.base + offset,
                               static_cast<size_t>(std::min<uint64_t>(length, span.size - offset)));
    if (span.model) {
        for (char& c : bytes) {
            c = static_cast<char>(~c);
        }
    }
    return bytes;
}

bool DeviceBlankFrom(const std::string& path, uint64_t offset) {
    const DeviceSpan span = SpanOf(path);
    if (offset >= span.size) {
        return true;
    }
    // Erased model flash is stored as zeros, as a plain device's unwritten bytes are.
    return ZeroIn(span.image, span.base + offset, span.size - offset);
}

}  // namespace testcommon
