// What every harness shares: a model mismatch that ends the run like a sanitizer
// finding, a quiet console, scratch files of the recorder the harness runs in, and the
// fuzz input cut into words.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// A result that disagrees with the harness's model is a finding: abort, so libFuzzer
// saves the input as a crash.
#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "model mismatch: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzz {

// The tool's console lines would drown libFuzzer's own report, which goes to stderr.
inline void QuietConsole() {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

// A file of the recorder's /tmp of this process alone, so harnesses may share a recorder.
inline std::string ScratchPath(std::string_view name) {
    return "/tmp/fuzz." + std::to_string(getpid()) + "." + std::string(name);
}

// Writes the whole input to `path`; false when it could not.
inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool whole = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
}

// The input as words: cut at every `separator`, empty words kept.
inline std::vector<std::string> Words(const uint8_t* data, size_t size, char separator) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (static_cast<char>(data[i]) == separator) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    return words;
}

}  // namespace fuzz
