// Whole positional reads and writes of the model's files, and a closing descriptor.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace flashmodel {

// Reads len bytes at offset; what lies past the end of the file reads as zero.
// 0 or -errno.
int pread_zero_fill(int fd, void* buf, size_t len, uint64_t offset);
// Writes all len bytes at offset. 0 or -errno.
int pwrite_all(int fd, const void* buf, size_t len, uint64_t offset);

// Closes its descriptor on every path out; -1 holds nothing.
class ScopedFd {
  public:
    explicit ScopedFd(int value = -1) : fd_(value) {}
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    ~ScopedFd() { reset(); }

    int get() const { return fd_; }
    // Closes what it held and takes `value` instead.
    void reset(int value = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = value;
    }

  private:
    int fd_;
};

}  // namespace flashmodel
