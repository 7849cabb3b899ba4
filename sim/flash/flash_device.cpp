#include "flash_device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace flashmodel {

namespace {

bool Contains(const std::vector<uint32_t>& blocks, uint32_t block) {
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}

// Releases the cross-process lock on every path out of an operation.
}  // namespace

// The earliest point at which a write has to end, starting at its full length. Only a strictly
// smaller offset replaces it, so on a tie the reason considered first stays. For a 4096-byte
// write, a bad block at 2048 and then unerased flash at 1024 leave at = 1024 and refused set.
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
    // Reading at or past the end gives 0, like end of file, and a read crossing the end is
    // shortened. This test also keeps the subtraction below from wrapping.
    if (offset >= g.size) {
        return 0;
    }
    len = static_cast<size_t>(std::min<uint64_t>(len, g.size - offset));
    int rc = image_.read(offset, buf, len);
    if (rc != 0) {
        return rc;
    }
    for (uint64_t flip : g.faults.read_flip_offsets) {
        // Only the caller's copy is changed, so the image keeps its true bytes. A read of 16 bytes
        // at 100 with a flip at 105 inverts buf[5].
        if (flip >= offset && flip - offset < len) {
            static_cast<unsigned char*>(buf)[flip - offset] ^= 0xff;
        }
    }
    return static_cast<ssize_t>(len);
}

int Device::find_write_stop(uint64_t offset, const unsigned char* data, size_t len,
                            const CounterRecord& record, Stop* stop) {
    const Geometry& g = geometry_;
    uint32_t first = static_cast<uint32_t>(offset / g.erasesize);
    uint32_t last = static_cast<uint32_t>((offset + len - 1) / g.erasesize);
    for (uint32_t b = first; b <= last; ++b) {
        if (g.is_bad(b) || Contains(g.faults.write_fail_blocks, b)) {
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
    // Only the write that starts below the limit fails: the count then stands at the
    // limit, so a retry goes through, as after a transient error.
    if (g.faults.write_fail_once_after) {
        uint64_t limit = *g.faults.write_fail_once_after;
        if (record.fault_bytes < limit && limit - record.fault_bytes < len) {
            stop->consider(limit - record.fault_bytes, -EIO, false);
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

const unsigned char* Device::apply_write_flips(uint64_t offset, const unsigned char* data,
                                               size_t len, CounterRecord* record,
                                               std::vector<unsigned char>* copy) {
    const Faults& f = geometry_.faults;
    auto flip = [&](uint64_t at) {
        if (at < offset || at - offset >= len) {
            return false;
        }
        if (copy->empty()) {
            copy->assign(data, data + len);
        }
        (*copy)[at - offset] ^= 0xff;
        return true;
    };
    for (uint64_t at : f.write_flip_offsets) {
        flip(at);
    }
    for (size_t i = 0; i < f.write_flip_once_offsets.size(); ++i) {
        uint64_t bit = uint64_t{1} << i;
        if ((record->write_flips_done & bit) == 0 && flip(f.write_flip_once_offsets[i])) {
            record->write_flips_done |= bit;
        }
    }
    return copy->empty() ? data : copy->data();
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
    CounterLock lock(counters_);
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
        std::vector<unsigned char> flipped;
        rc = image_.store(offset, apply_write_flips(offset, data, stop.at, &record, &flipped),
                          stop.at);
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
        power_cut(record, ("after write " + std::to_string(record.fault_writes)).c_str());
    }
    return stop.error != 0 ? stop.error : static_cast<ssize_t>(len);
}

// The caller holds the lock, as the block's count is read and written back. With 128 KiB blocks
// and 2 KiB pages, block 3 clears the marks of pages 192 to 255.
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
    CounterLock lock(counters_);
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
    // Comparing len with the room left avoids overflow in start + len. The start is tested first,
    // so even an empty erase at the device's end is refused.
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
            // Blocks before the failing one stay erased and counted: if the third of four is bad,
            // two are erased and the result is -EIO.
            if (g.is_bad(b) || Contains(g.faults.erase_fail_blocks, b)) {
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
        power_cut(record, ("after erase " + std::to_string(record.fault_erases)).c_str());
    }
    return result;
}

namespace {

// PID 1 of a simulated recorder is its init running the command file that
// `sim/recorder run` wrote; the host's PID 1 never is.
bool UnderRecordersInit() {
    std::ifstream in("/proc/1/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Arguments in cmdline are separated by NUL bytes, hence the one in the pattern. If the file
    // can't be read the text is empty and the answer is false.
    return cmdline.find(std::string("/sbin/init") + '\0' + POWERCUT_MARK_DIR + "/command.") !=
           std::string::npos;
}

// A real power failure stops every process at once. Where a test asks for that
// (POWERCUT_STOPS_RECORDER), the recorder's other processes are frozen first, so none
// of them acts on this one's end, and then its init is told of the power cut.
void StopTheRecorder() {
    struct stat st {};
    const std::string ask = std::string(POWERCUT_MARK_DIR) + "/" + POWERCUT_STOPS_RECORDER;
    // kill(-1) reaches every process the caller may signal except itself and PID 1, so these tests
    // must come before it to keep it off an ordinary host.
    if (::getpid() == 1 || ::stat(ask.c_str(), &st) != 0 || !UnderRecordersInit()) {
        return;
    }
    ::kill(-1, SIGSTOP);  // inside the recorder's PID namespace: its processes only
    ::kill(1, SIGPWR);
}

}  // namespace

// Does not return. SIGKILL runs no destructors, so the lock goes when the kernel closes the
// process's descriptors, and the mark has to be written before that.
void Device::power_cut(const CounterRecord& record, const char* what) {
    // Everything done so far is in the files; the process ends as if the power failed.
    counters_.store(record);
    struct stat st {};
    if (::stat(POWERCUT_MARK_DIR, &st) == 0 && S_ISDIR(st.st_mode)) {
        // Inside a simulated recorder: tell it why its command ended.
        std::string mark = std::string(POWERCUT_MARK_DIR) + "/powercut";
        ScopedFd fd(::open(mark.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (fd.get() >= 0) {
            std::string line = path_ + " " + what + "\n";
            (void)!::write(fd.get(), line.data(), line.size());
        }
        StopTheRecorder();
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL);
}

int Device::block_is_bad(int64_t offset) {
    const Geometry& g = geometry();
    if (g.faults.badblock_unsupported) {
        return -EOPNOTSUPP;
    }
    // The sign is tested before the cast, which would turn a negative offset into a huge one.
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

// Puts content in place directly, past the erase rules, armed faults and counters. Pages touched
// only in part are marked too: with 2048-byte pages, 2000 bytes at 3000 mark pages 1 and 2.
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

}  // namespace flashmodel
