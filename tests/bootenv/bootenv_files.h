// Small helpers of the boot environment tests. They rewrite the recorder's /dev and
// /var files, so each test skips unless it runs inside a simulated recorder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "common/test_files.h"

namespace bootenv_files {

inline constexpr const char* kStore = "/dev/hal_nvram";

inline bool InsideRecorder() {
    return access("/.sim", F_OK) == 0;
}

inline std::string Read(const std::string& path) {
    return testcommon::ReadFile(path);
}

using testcommon::WriteFile;

// What `body` printed on the console.
inline std::string Console(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

}  // namespace bootenv_files

#define SKIP_OUTSIDE_RECORDER()                                      \
    do {                                                             \
        if (!bootenv_files::InsideRecorder()) {                      \
            GTEST_SKIP() << "runs only inside a simulated recorder"; \
        }                                                            \
    } while (0)
