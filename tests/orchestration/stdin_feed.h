// Standard input replaced by a pipe holding given bytes (then end of input), for one
// scope: what an operator types, without a terminal.
#pragma once

#include <unistd.h>

#include <string>

class StdinFeed {
  public:
    explicit StdinFeed(const std::string& bytes) : saved_(dup(STDIN_FILENO)) {
        int fds[2];
        if (pipe(fds) == 0) {
            // Answers are short: they fit the pipe without a reader.
            ssize_t n = write(fds[1], bytes.data(), bytes.size());
            (void)n;
            close(fds[1]);
            dup2(fds[0], STDIN_FILENO);
            close(fds[0]);
        }
    }
    ~StdinFeed() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    StdinFeed(const StdinFeed&) = delete;
    StdinFeed& operator=(const StdinFeed&) = delete;

  private:
    int saved_;
};
