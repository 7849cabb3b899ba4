// The counters of one simulated MTD device, kept in PATH.stat beside the image so that
// they survive the process that did the work: tests read them after the tool has run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "positional_io.h"

namespace flashmodel {

// What tests read.
struct Counters {
    uint64_t erase_calls = 0;   // MEMERASE requests
    uint64_t erase_errors = 0;  // of them answered with an error
    uint64_t blocks_erased = 0;
    uint64_t write_calls = 0;            // write calls that reached the device (length above 0)
    uint64_t write_errors = 0;           // of them answered with an error
    uint64_t bytes_written = 0;          // bytes programmed
    uint64_t refused_writes = 0;         // writes that tried to program unerased flash
    std::vector<uint32_t> block_erases;  // erases carried out, per erase block
};

// The file's fixed head; the per-block erase counts (u32 each) follow it.
struct CounterRecord {
    uint64_t magic;
    uint64_t erase_calls;
    uint64_t erase_errors;
    uint64_t blocks_erased;
    uint64_t write_calls;
    uint64_t write_errors;
    uint64_t bytes_written;
    uint64_t refused_writes;
    // Progress of the armed faults: reset whenever the faults are set.
    uint64_t fault_erases;
    uint64_t fault_writes;
    uint64_t fault_bytes;
    uint64_t write_flips_done;  // bit N: the Nth write-flip-once fault has fired
    // Raised whenever the geometry file is rewritten, so that open devices re-read it.
    uint64_t generation;
    uint64_t reserved[3];
};
static_assert(sizeof(CounterRecord) == 128);

inline constexpr uint64_t COUNTER_MAGIC = 0x31544e43534c4653ULL;  // "SFLSCNT1"

std::string counters_path(const std::string& image_path);

// The counter file of an open device. Every call returns 0 or -errno.
class CounterFile {
  public:
    CounterFile() = default;
    CounterFile(const CounterFile&) = delete;
    CounterFile& operator=(const CounterFile&) = delete;

    // Opens (creating or extending when needed) the file for `blocks` erase blocks.
    int open(const std::string& path, uint32_t blocks);
    // Empties the file: all counts zero, the generation raised.
    int reset();

    // Holds the device for one operation, across processes.
    int lock();
    void unlock();

    int load(CounterRecord* record) const;
    int store(const CounterRecord& record);
    int add_block_erase(uint32_t block);
    int read(Counters* out) const;
    // Zeroes the progress of armed faults and raises the generation.
    int restart_faults();

  private:
    ScopedFd fd_;
    uint32_t blocks_ = 0;
};

// Holds a device's lock for one operation and releases it on every path out.
class CounterLock {
  public:
    explicit CounterLock(CounterFile& file) : file_(file), rc_(file.lock()) {}
    CounterLock(const CounterLock&) = delete;
    CounterLock& operator=(const CounterLock&) = delete;
    ~CounterLock() {
        if (rc_ == 0) {
            file_.unlock();
        }
    }
    int rc() const { return rc_; }

  private:
    CounterFile& file_;
    int rc_;
};

}  // namespace flashmodel
