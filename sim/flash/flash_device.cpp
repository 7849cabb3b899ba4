#include "flash_device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace flashmodel {

namespace {

int read_text(const std::string& path, std::string* text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    text->clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            int rc = n < 0 ? -errno : 0;
            ::close(fd);
            return rc;
        }
        text->append(buf, static_cast<size_t>(n));
    }
}

// Replaces the file at once, so that a reader sees the old or the new text.
int write_text(const std::string& path, const std::string& text) {
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -errno;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.c_str());
        return -(err ? err : EIO);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return -errno;
    }
    return 0;
}

bool contains(const std::vector<uint32_t>& blocks, uint32_t block) {
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}

// Releases the cross-process lock on every path out of an operation.
class OperationLock {
public:
    explicit OperationLock(CounterFile& file) : file_(file), rc_(file.lock()) {}
    ~OperationLock() {
        if (rc_ == 0) {
            file_.unlock();
        }
    }
    int rc() const { return rc_; }

private:
    CounterFile& file_;
    int rc_;
};

}  // namespace

// Where a write stops, counted in bytes from its start, and why.
struct Device::Stop {
    uint64_t at;
    int error = 0;
    bool refused = false;

    void consider(uint64_t where, int why, bool unerased) {
        if (where < at) {
            at = where;
            error = why;
            refused = unerased;
        }
    }
};

Device::Device(std::string path) : path_(std::move(path)) {}
Device::~Device() = default;

bool Device::exists(const std::string& path) {
    struct stat st {};
    return ::stat(geometry_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::unique_ptr<Device> Device::open(const std::string& path, int* error) {
    std::unique_ptr<Device> device(new Device(path));
    int rc = device->image_.open(path);
    if (rc == 0) {
        rc = device->read_geometry();
    }
    if (rc == 0 && device->geometry_.type == FlashType::Nand) {
        rc = device->pages_.open(pages_path(path), device->geometry_.page_count());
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
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail(-errno, path.c_str());
    }
    ::close(fd);
    ImageFile image;
    int rc = image.open(path);
    if (rc == 0) {
        rc = image.reset(geometry.size);
    }
    if (rc != 0) {
        return fail(rc, path.c_str());
    }
    if (geometry.type == FlashType::Nand) {
        PageMap pages;
        rc = pages.open(pages_path(path), geometry.page_count());
        if (rc == 0) {
            rc = pages.reset(geometry.page_count());
        }
        if (rc != 0) {
            return fail(rc, pages_path(path).c_str());
        }
    } else {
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
    rc = write_text(geometry_path(path), format_geometry(geometry));
    return rc == 0 ? 0 : fail(rc, geometry_path(path).c_str());
}

int Device::read_geometry() {
    std::string gpath = geometry_path(path_);
    std::string text;
    std::string why;
    Geometry parsed;
    int rc = read_text(gpath, &text);
    if (rc != 0) {
        return rc;
    }
    if (!parse_geometry(text, &parsed, &why)) {
        std::fprintf(stderr, "flashmodel: %s: %s\n", gpath.c_str(), why.c_str());
        return -EINVAL;
    }
    if (loaded_ && (parsed.type != geometry_.type || parsed.size != geometry_.size ||
                    parsed.erasesize != geometry_.erasesize ||
                    parsed.writesize != geometry_.writesize)) {
        // Only bad blocks and faults may change under an open device.
        return 0;
    }
    geometry_ = std::move(parsed);
    loaded_ = true;
    return 0;
}

int Device::reload_geometry_if_changed() {
    CounterRecord record{};
    int rc = counters_.load(&record);
    if (rc != 0 || record.generation == generation_) {
        return rc;
    }
    rc = read_geometry();
    if (rc == 0) {
        generation_ = record.generation;
    }
    return rc;
}

const Geometry& Device::geometry() {
    reload_geometry_if_changed();
    return geometry_;
}

void Device::info(mtd_info_user* info) {
    const Geometry& g = geometry();
    *info = mtd_info_user{};
    bool nand = g.type == FlashType::Nand;
    info->type = nand ? MTD_NANDFLASH : MTD_NORFLASH;
    info->flags = nand ? MTD_CAP_NANDFLASH : MTD_CAP_NORFLASH;
    info->size = static_cast<uint32_t>(g.size);
    info->erasesize = g.erasesize;
    info->writesize = g.writesize;
    info->oobsize = nand ? 64 : 0;
}

ssize_t Device::read(uint64_t offset, void* buf, size_t len) {
    const Geometry& g = geometry();
    if (offset >= g.size) {
        return 0;
    }
    len = static_cast<size_t>(std::min<uint64_t>(len, g.size - offset));
    int rc = image_.read(offset, buf, len);
    return rc != 0 ? rc : static_cast<ssize_t>(len);
}

int Device::find_write_stop(uint64_t offset, const unsigned char* data, size_t len,
                            const CounterRecord& record, Stop* stop) {
    const Geometry& g = geometry_;
    uint32_t first = static_cast<uint32_t>(offset / g.erasesize);
    uint32_t last = static_cast<uint32_t>((offset + len - 1) / g.erasesize);
    for (uint32_t b = first; b <= last; ++b) {
        if (g.is_bad(b) || contains(g.faults.write_fail_blocks, b)) {
            uint64_t start = static_cast<uint64_t>(b) * g.erasesize;
            stop->consider(start > offset ? start - offset : 0, -EIO, false);
            break;
        }
    }
    if (g.faults.write_fail_after) {
        uint64_t limit = *g.faults.write_fail_after;
        uint64_t left = record.fault_bytes >= limit ? 0 : limit - record.fault_bytes;
        if (left < len) {
            stop->consider(left, -EIO, false);
        }
    }
    if (g.type == FlashType::Nand) {
        uint64_t found = 0;
        uint64_t first_page = offset / g.writesize;
        int rc = pages_.first_programmed(first_page, len / g.writesize, &found);
        if (rc != 0) {
            return rc;
        }
        if (found < first_page + len / g.writesize) {
            stop->consider((found - first_page) * g.writesize, -EIO, true);
        }
        return 0;
    }
    std::vector<unsigned char> old(len);
    int rc = image_.read(offset, old.data(), len);
    if (rc != 0) {
        return rc;
    }
    for (size_t i = 0; i < len; ++i) {
        // NOR programming can only clear bits.
        if ((data[i] & ~old[i]) != 0) {
            stop->consider(i, -EIO, true);
            break;
        }
    }
    return 0;
}

ssize_t Device::write(uint64_t offset, const void* buf, size_t len) {
    reload_geometry_if_changed();
    const Geometry& g = geometry_;
    if (offset >= g.size) {
        return -ENOSPC;
    }
    len = static_cast<size_t>(std::min<uint64_t>(len, g.size - offset));
    if (len == 0) {
        return 0;
    }
    OperationLock lock(counters_);
    if (lock.rc() != 0) {
        return lock.rc();
    }
    CounterRecord record{};
    int rc = counters_.load(&record);
    if (rc != 0) {
        return rc;
    }
    ++record.write_calls;
    const auto* data = static_cast<const unsigned char*>(buf);
    Stop stop{len};
    bool carried_out = false;
    if (g.type == FlashType::Nand && (offset % g.writesize != 0 || len % g.writesize != 0)) {
        stop.consider(0, -EINVAL, false);
    } else {
        carried_out = true;
        ++record.fault_writes;
        rc = find_write_stop(offset, data, len, record, &stop);
        if (rc != 0) {
            return rc;
        }
        rc = image_.store(offset, data, stop.at);
        if (rc == 0 && g.type == FlashType::Nand && stop.at > 0) {
            uint64_t first_page = offset / g.writesize;
            uint64_t pages = (stop.at + g.writesize - 1) / g.writesize;
            rc = pages_.mark(first_page, pages, true);
        }
        if (rc != 0) {
            return rc;
        }
        record.bytes_written += stop.at;
        record.fault_bytes += stop.at;
    }
    if (stop.error != 0) {
        ++record.write_errors;
    }
    if (stop.refused) {
        ++record.refused_writes;
    }
    rc = counters_.store(record);
    if (rc != 0) {
        return rc;
    }
    if (carried_out && g.faults.powercut_after_writes &&
        record.fault_writes == *g.faults.powercut_after_writes) {
        power_cut(&record);
    }
    return stop.error != 0 ? stop.error : static_cast<ssize_t>(len);
}

int Device::erase_block(uint32_t block) {
    const Geometry& g = geometry_;
    uint64_t start = static_cast<uint64_t>(block) * g.erasesize;
    int rc = image_.erase(start, g.erasesize);
    if (rc == 0 && g.type == FlashType::Nand) {
        uint64_t per_block = g.erasesize / g.writesize;
        rc = pages_.mark(block * per_block, per_block, false);
    }
    if (rc == 0) {
        rc = counters_.add_block_erase(block);
    }
    return rc;
}

int Device::erase(uint64_t start, uint64_t len) {
    reload_geometry_if_changed();
    const Geometry& g = geometry_;
    OperationLock lock(counters_);
    if (lock.rc() != 0) {
        return lock.rc();
    }
    CounterRecord record{};
    int rc = counters_.load(&record);
    if (rc != 0) {
        return rc;
    }
    ++record.erase_calls;
    int result = 0;
    bool carried_out = false;
    if (start >= g.size || len > g.size - start) {
        result = -EINVAL;
    } else if (len == 0) {
        result = 0;
    } else if (start % g.erasesize != 0 || len % g.erasesize != 0) {
        result = -EINVAL;
    } else {
        carried_out = true;
        ++record.fault_erases;
        uint32_t first = static_cast<uint32_t>(start / g.erasesize);
        uint32_t count = static_cast<uint32_t>(len / g.erasesize);
        for (uint32_t b = first; b < first + count; ++b) {
            if (g.is_bad(b) || contains(g.faults.erase_fail_blocks, b)) {
                result = -EIO;
                break;
            }
            rc = erase_block(b);
            if (rc != 0) {
                return rc;
            }
            ++record.blocks_erased;
        }
    }
    if (result != 0) {
        ++record.erase_errors;
    }
    rc = counters_.store(record);
    if (rc != 0) {
        return rc;
    }
    if (carried_out && g.faults.powercut_after_erases &&
        record.fault_erases == *g.faults.powercut_after_erases) {
        power_cut(&record);
    }
    return result;
}

void Device::power_cut(CounterRecord* record) {
    // Everything done so far is in the files; the process ends as if the power failed.
    counters_.store(*record);
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL);
}

int Device::block_is_bad(int64_t offset) {
    const Geometry& g = geometry();
    if (g.faults.badblock_unsupported) {
        return -EOPNOTSUPP;
    }
    if (offset < 0 || static_cast<uint64_t>(offset) >= g.size) {
        return -EINVAL;
    }
    return g.is_bad(static_cast<uint32_t>(static_cast<uint64_t>(offset) / g.erasesize)) ? 1 : 0;
}

int Device::unlock(uint64_t start, uint64_t len) {
    const Geometry& g = geometry();
    if (start >= g.size || len > g.size - start) {
        return -EINVAL;
    }
    if (len == 0 || g.type == FlashType::Nor) {
        return 0;
    }
    return -ENOTSUPP_KERNEL;
}

int Device::load(uint64_t offset, const void* buf, size_t len) {
    const Geometry& g = geometry();
    if (offset > g.size || len > g.size - offset) {
        return -EINVAL;
    }
    int rc = image_.store(offset, buf, len);
    if (rc == 0 && len > 0 && g.type == FlashType::Nand) {
        uint64_t first_page = offset / g.writesize;
        uint64_t end_page = (offset + len + g.writesize - 1) / g.writesize;
        rc = pages_.mark(first_page, end_page - first_page, true);
    }
    return rc;
}

int Device::counters(Counters* out) { return counters_.read(out); }

int Device::set_faults(const Faults& faults) {
    reload_geometry_if_changed();
    Geometry updated = geometry_;
    updated.faults = faults;
    std::string why;
    if (!validate_geometry(updated, &why)) {
        return -EINVAL;
    }
    OperationLock lock(counters_);
    if (lock.rc() != 0) {
        return lock.rc();
    }
    int rc = write_text(geometry_path(path_), format_geometry(updated));
    if (rc == 0) {
        rc = counters_.restart_faults();
    }
    if (rc == 0) {
        rc = reload_geometry_if_changed();
    }
    return rc;
}

}  // namespace flashmodel
