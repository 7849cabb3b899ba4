// Descriptor helpers: a closing holder and whole reads and writes.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

// A file descriptor that is closed with `Close` when its holder goes out of scope.
template <int (*Close)(int)>
class BasicUniqueFd {
  public:
    BasicUniqueFd() = default;
    explicit BasicUniqueFd(int fd) : fd_(fd) {}
    BasicUniqueFd(const BasicUniqueFd&) = delete;
    BasicUniqueFd& operator=(const BasicUniqueFd&) = delete;
    BasicUniqueFd(BasicUniqueFd&& other) noexcept : fd_(other.release()) {}
    BasicUniqueFd& operator=(BasicUniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~BasicUniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            Close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// A plain descriptor, closed with close(2).
using UniqueFd = BasicUniqueFd<::close>;

// Reads until `len` bytes or the end of the file; the count read, or -1 on a read error.
ssize_t UPDATE_ReadFull(int fd, void* buf, size_t len);
// Writes all `len` bytes; 0, or -1 on a write error.
int UPDATE_WriteFull(int fd, const void* buf, size_t len);
