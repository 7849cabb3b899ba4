// Holders for stdio streams: a FILE* that is closed, and a pipe that is waited for, when
// the holder goes out of scope.
#pragma once

#include <cstdio>

// A stream from fopen, closed with fclose.
class UniqueFile {
  public:
    UniqueFile() = default;
    explicit UniqueFile(FILE* file) : file_(file) {}
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;
    UniqueFile(UniqueFile&& other) noexcept : file_(other.release()) {}
    UniqueFile& operator=(UniqueFile&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~UniqueFile() { reset(); }

    FILE* get() const { return file_; }
    bool valid() const { return file_ != nullptr; }
    FILE* release() {
        FILE* file = file_;
        file_ = nullptr;
        return file;
    }
    void reset(FILE* file = nullptr) {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
        file_ = file;
    }

  private:
    FILE* file_ = nullptr;
};

// A stream from popen, closed with pclose.
class UniquePipe {
  public:
    UniquePipe() = default;
    explicit UniquePipe(FILE* pipe) : pipe_(pipe) {}
    UniquePipe(const UniquePipe&) = delete;
    UniquePipe& operator=(const UniquePipe&) = delete;
    UniquePipe(UniquePipe&& other) noexcept : pipe_(other.release()) {}
    UniquePipe& operator=(UniquePipe&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~UniquePipe() { reset(); }

    FILE* get() const { return pipe_; }
    bool valid() const { return pipe_ != nullptr; }
    FILE* release() {
        FILE* pipe = pipe_;
        pipe_ = nullptr;
        return pipe;
    }
    void reset(FILE* pipe = nullptr) {
        if (pipe_ != nullptr) {
            pclose(pipe_);
        }
        pipe_ = pipe;
    }
    // Waits for the command and returns pclose's status (-1 when nothing is open).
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
