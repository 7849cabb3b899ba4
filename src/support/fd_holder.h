// A descriptor holder over the call that closes it, so that every kind of descriptor
// (plain, MTD, NVRAM) is released on every path by the call it needs.
#pragma once

template <int (*Close)(int)>
class FdHolder {
  public:
    FdHolder() = default;
    explicit FdHolder(int fd) : fd_(fd) {}
    FdHolder(const FdHolder&) = delete;
    FdHolder& operator=(const FdHolder&) = delete;
    FdHolder(FdHolder&& other) noexcept : fd_(other.release()) {}
    FdHolder& operator=(FdHolder&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~FdHolder() { reset(); }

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
