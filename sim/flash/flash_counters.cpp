#include "flash_counters.h"

#include "positional_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace flashmodel {

namespace {

off_t BlockSlot(uint32_t block) {
    // With the 128-byte record, block 3 has its count at 128 + 4 * 3 = 140.
    return static_cast<off_t>(sizeof(CounterRecord) +
                              sizeof(uint32_t) * static_cast<size_t>(block));
}

}  // namespace

std::string counters_path(const std::string& image_path) {
    return image_path + ".stat";
}

int CounterFile::open(const std::string& path, uint32_t blocks) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -errno;
    }
    fd_.reset(fd);
    blocks_ = blocks;
    CounterRecord record{};
    int rc = load(&record);
    // A file just created has no magic and is laid out here; one that has it keeps its counts.
    if (rc == 0 && record.magic != COUNTER_MAGIC) {
        rc = reset();
    }
    return rc;
}

int CounterFile::reset() {
    CounterRecord old{};
    int rc = load(&old);
    if (rc != 0) {
        return rc;
    }
    // Cutting to nothing and growing again leaves zero bytes, so the block counts need no writing.
    if (::ftruncate(fd_.get(), 0) != 0 || ::ftruncate(fd_.get(), BlockSlot(blocks_)) != 0) {
        return -errno;
    }
    CounterRecord record{};
    record.magic = COUNTER_MAGIC;
    // The number carries on from the record loaded before the cut, 7 becoming 8, because a restart
    // at 1 could match what an open device remembers.
    record.generation = old.magic == COUNTER_MAGIC ? old.generation + 1 : 1;
    return store(record);
}

int CounterFile::lock() {
    while (::flock(fd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return -errno;
        }
    }
    return 0;
}

void CounterFile::unlock() {
    ::flock(fd_.get(), LOCK_UN);
}

int CounterFile::load(CounterRecord* record) const {
    return pread_zero_fill(fd_.get(), record, sizeof *record, 0);
}

int CounterFile::store(const CounterRecord& record) {
    return pwrite_all(fd_.get(), &record, sizeof record, 0);
}

// Reads, raises and writes back one count, so the caller must hold the lock.
int CounterFile::add_block_erase(uint32_t block) {
    uint32_t count = 0;
    int rc = pread_zero_fill(fd_.get(), &count, sizeof count, BlockSlot(block));
    if (rc != 0) {
        return rc;
    }
    ++count;
    return pwrite_all(fd_.get(), &count, sizeof count, BlockSlot(block));
}

int CounterFile::read(Counters* out) const {
    CounterRecord record{};
    int rc = load(&record);
    if (rc != 0) {
        return rc;
    }
    out->erase_calls = record.erase_calls;
    out->erase_errors = record.erase_errors;
    out->blocks_erased = record.blocks_erased;
    out->write_calls = record.write_calls;
    out->write_errors = record.write_errors;
    out->bytes_written = record.bytes_written;
    out->refused_writes = record.refused_writes;
    out->block_erases.assign(blocks_, 0);
    return pread_zero_fill(fd_.get(), out->block_erases.data(), sizeof(uint32_t) * blocks_,
                           BlockSlot(0));
}

int CounterFile::restart_faults() {
    CounterRecord record{};
    int rc = load(&record);
    if (rc != 0) {
        return rc;
    }
    record.fault_erases = 0;
    record.fault_writes = 0;
    record.fault_bytes = 0;
    record.write_flips_done = 0;
    ++record.generation;
    return store(record);
}

}  // namespace flashmodel
