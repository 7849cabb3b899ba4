// Holders for stdio streams and pipes, closed on every path out of their scope.
#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// A stream from fopen.
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// A pipe from popen. close() gives pclose's status for callers that need the command's
// exit status; the destructor closes a pipe still open and drops the status.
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
    // pclose's status, or -1 when no pipe is held.
    int close() {
        if (pipe_ == nullptr) {
            return -1;
        }
        int status = pclose(pipe_);
        pipe_ = nullptr;
        return status;
    }

  private:
    FILE* pipe_ = nullptr;
};
