// Holders for stdio streams: a FILE* closed with fclose, a pipe closed with pclose.
#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(FILE* file) const {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// A stream from popen; close() gives pclose's status, the destructor drops it.
class UniquePipe {
  public:
    UniquePipe() = default;
    explicit UniquePipe(FILE* pipe) : pipe_(pipe) {}
    UniquePipe(const UniquePipe&) = delete;
    UniquePipe& operator=(const UniquePipe&) = delete;
    UniquePipe(UniquePipe&& other) noexcept : pipe_(other.pipe_) { other.pipe_ = nullptr; }
    UniquePipe& operator=(UniquePipe&& other) noexcept {
        if (this != &other) {
            close();
            pipe_ = other.pipe_;
            other.pipe_ = nullptr;
        }
        return *this;
    }
    ~UniquePipe() { close(); }

    FILE* get() const { return pipe_; }
    explicit operator bool() const { return pipe_ != nullptr; }
    int close() {
        if (pipe_ == nullptr) {
            return -1;
        }
        int status = ::pclose(pipe_);
        pipe_ = nullptr;
        return status;
    }

  private:
    FILE* pipe_ = nullptr;
};
