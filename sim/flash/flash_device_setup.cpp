// Creating, opening and describing a device; its operations are in flash_device.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "flash_device.h"
#include "positional_io.h"

namespace flashmodel {

namespace {

// Returns 0 with the whole file in *text, or -errno. A failed read can leave part of the file in
// *text, so callers must check the result first.
int ReadText(const std::string& path, std::string* text) {
    ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return -errno;
    }
    text->clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        // A signal can interrupt the read before any byte arrives. That is no failure, so the same
        // read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes means end of file and counts as success; text read by then is complete, and
        // an empty file gives an empty string.
        if (n <= 0) {
            return n < 0 ? -errno : 0;
        }
        text->append(buf, static_cast<size_t>(n));
    }
}

// Replaces the file at once, so that a reader sees the old or the new text.
int WriteText(const std::string& path, const std::string& text) {
    // The temporary name lies in the same directory, hence on the same file system, which rename
    // needs to swap the file in one step. O_TRUNC clears what an interrupted earlier run may have
    // left under that name.
    std::string temp = path + ".new";
    ScopedFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        return -errno;
    }
    // A short write counts as failure too, since renaming a cut-off file would publish a geometry
    // with lines missing.
    bool ok = ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved here because the close and the unlink below may change errno.
    int err = errno;
    fd.reset();  // closed before the rename publishes the file
    if (!ok) {
        ::unlink(temp.c_str());
        // A short write need not set errno, so EIO stands in for zero; otherwise the failure would
        // be returned as success.
        return -(err ? err : EIO);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return -errno;
    }
    return 0;
}

}  // namespace

Device::Device(std::string path) : path_(std::move(path)) {}
Device::~Device() = default;

// Both the geometry file and the image must be regular files, so a device node or a directory at
// `path` does not count. The second stat may reuse `st` because && has finished with the first
// result by then.
bool Device::exists(const std::string& path) {
    struct stat st {};
    return ::stat(geometry_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Device::image_path(const std::string& path, const Geometry& geometry) {
    if (geometry.chip.empty()) {
        return path;
    }
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + geometry.chip;
}

int Device::open_storage(const std::string& path, const Geometry& g, ImageFile* image,
                         PageMap* pages) {
    const std::string chip = image_path(path, g);
    if (g.chip.empty()) {
        int rc = image->open(path);
        return rc == 0 && g.type == FlashType::Nand ? pages->open(pages_path(path), g.page_count())
                                                    : rc;
    }
    int rc = image->open_window(chip, g.offset);
    if (rc == 0 && g.type == FlashType::Nand) {
        rc = pages->open_window(pages_path(chip), g.page_count(), g.offset / g.writesize);
    }
    return rc;
}

std::unique_ptr<Device> Device::open(const std::string& path, int* error) {
    std::unique_ptr<Device> device(new Device(path));
    int rc = device->read_geometry();
    if (rc == 0) {
        rc = open_storage(path, device->geometry_, &device->image_, &device->pages_);
    }
    if (rc == 0) {
        rc = device->counters_.open(counters_path(path), device->geometry_.block_count());
    }
    CounterRecord record{};
    if (rc == 0) {
        rc = device->counters_.load(&record);
        device->generation_ = record.generation;
    }
    if (rc != 0) {
        *error = rc;
        return nullptr;
    }
    return device;
}

int Device::create(const std::string& path, const Geometry& geometry, std::string* error) {
    if (!validate_geometry(geometry, error)) {
        return -EINVAL;
    }
    auto fail = [&](int rc, const char* what) {
        *error = std::string(what) + ": " + std::strerror(-rc);
        return rc;
    };
    // A window's own file stays empty: it marks the device, its bytes are the chip's.
    const int own_flags = geometry.chip.empty() ? 0 : O_TRUNC;
    if (ScopedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | own_flags, 0644));
        fd.get() < 0) {
        return fail(-errno, path.c_str());
    }
    if (!geometry.chip.empty()) {
        struct stat st {};
        const std::string chip = image_path(path, geometry);
        if (::stat(chip.c_str(), &st) != 0 ||
            static_cast<uint64_t>(st.st_size) < geometry.offset + geometry.size) {
            *error = chip + ": no chip that holds the window";
            return -EINVAL;
        }
        ::unlink(pages_path(path).c_str());
    }
    ImageFile image;
    PageMap pages;
    int rc = open_storage(path, geometry, &image, &pages);
    if (rc == 0) {
        rc = image.reset(geometry.size);
    }
    if (rc == 0 && geometry.type == FlashType::Nand) {
        rc = pages.reset(geometry.page_count());
    }
    if (rc != 0) {
        return fail(rc, path.c_str());
    }
    if (geometry.type != FlashType::Nand) {
        ::unlink(pages_path(path).c_str());
    }
    CounterFile counters;
    rc = counters.open(counters_path(path), geometry.block_count());
    if (rc == 0) {
        rc = counters.reset();
    }
    if (rc != 0) {
        return fail(rc, counters_path(path).c_str());
    }
    // Written last: a device counts as present only once everything else is in place.
    rc = WriteText(geometry_path(path), format_geometry(geometry));
    return rc == 0 ? 0 : fail(rc, geometry_path(path).c_str());
}

// Parses into a local Geometry and replaces geometry_ only at the end, so a missing or malformed
// file leaves the previous description in use.
int Device::read_geometry() {
    std::string gpath = geometry_path(path_);
    std::string text;
    std::string why;
    Geometry parsed;
    int rc = ReadText(gpath, &text);
    if (rc != 0) {
        return rc;
    }
    if (!parse_geometry(text, &parsed, &why)) {
        // The caller gets only an error number, so the reason is printed here.
        std::fprintf(stderr, "flashmodel: %s: %s\n", gpath.c_str(), why.c_str());
        return -EINVAL;
    }
    // The page map and counters were opened with counts taken from the first geometry, so a new
    // type or size would no longer match them. The first read has nothing to compare with, hence
    // loaded_.
    if (loaded_ &&
        (parsed.type != geometry_.type || parsed.size != geometry_.size ||
         parsed.erasesize != geometry_.erasesize || parsed.writesize != geometry_.writesize)) {
        // Only bad blocks and faults may change under an open device.
        return 0;
    }
    geometry_ = std::move(parsed);
    loaded_ = true;
    return 0;
}

// The counter record carries a generation number; while it equals the one held, the geometry file
// is not read again.
int Device::reload_geometry_if_changed() {
    CounterRecord record{};
    int rc = counters_.load(&record);
    if (rc != 0 || record.generation == generation_) {
        return rc;
    }
    rc = read_geometry();
    if (rc == 0) {
        // Advanced only after a successful read, so a failed one is tried again at the next call.
        generation_ = record.generation;
    }
    return rc;
}

// A failed reload is ignored here and the last good geometry is returned. The reference is to the
// member itself, so a later reload changes what it shows.
const Geometry& Device::geometry() {
    reload_geometry_if_changed();
    return geometry_;
}

int Device::counters(Counters* out) {
    return counters_.read(out);
}

int Device::set_faults(const Faults& faults) {
    // The file is rewritten whole from geometry_, so an outdated copy would put back an old
    // bad-block list.
    reload_geometry_if_changed();
    Geometry updated = geometry_;
    updated.faults = faults;
    std::string why;
    // Rejects faults that name blocks past the end before the file is written, since such a file
    // could not be parsed again.
    if (!validate_geometry(updated, &why)) {
        return -EINVAL;
    }
    // Held until return, so that writing the file and restarting the fault counts happen under one
    // lock.
    CounterLock lock(counters_);
    if (lock.rc() != 0) {
        return lock.rc();
    }
    int rc = WriteText(geometry_path(path_), format_geometry(updated));
    if (rc == 0) {
        rc = counters_.restart_faults();
    }
    if (rc == 0) {
        rc = reload_geometry_if_changed();
    }
    return rc;
}

}  // namespace flashmodel
