// The operator's answer read from the terminal: any byte stream must end in a
// terminated answer of at most its room, made only of printable characters; a line of
// plain printable characters comes back as typed.
#include <unistd.h>

#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "orchestration/confirm.h"

namespace {

constexpr size_t kMaxInput = 4096;  // well inside a pipe's buffer: written before reading

bool Printable(char c) {
    return c >= 0x20 && c <= 0x7e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    int fds[2];
    FUZZ_CHECK(pipe(fds) == 0);
    FUZZ_CHECK(write(fds[1], data, size) == static_cast<ssize_t>(size));
    close(fds[1]);
    const int saved = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    char buffer[CONFIRM_ANSWER_CHARS + 1];
    std::memset(buffer, 'x', sizeof buffer);
    const int ret = UPDATE_ReadLine(buffer);
    dup2(saved, STDIN_FILENO);
    close(saved);

    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cr = input.find('\r');
    FUZZ_CHECK((ret == 0) == (cr != std::string::npos));
    const size_t len = strnlen(buffer, sizeof buffer);
    FUZZ_CHECK(len <= CONFIRM_ANSWER_CHARS);
    for (size_t i = 0; i < len; ++i) {
        FUZZ_CHECK(Printable(buffer[i]));
    }
    const std::string line = input.substr(0, cr);
    bool plain = line.find_first_of("[") == std::string::npos;
    for (char c : line) {
        plain = plain && Printable(c);
    }
    if (plain) {
        FUZZ_CHECK(line.substr(0, CONFIRM_ANSWER_CHARS) == buffer);
    }
    return 0;
}
