/*
 * Steers the simulated programs through small text files under /.sim and reads their call record
 * and the update log back, as empty text when Read yields nothing.
 */
#include "personalisation/personal_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/log.h"

namespace personal_fixture {

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

bool MakeDirs(const std::string& path) {
    // The search starts at 1 to skip the leading slash: "/.sim/fail" makes "/.sim", then the whole
    // path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

std::string Calls() {
    return Read("/.sim/calls.log").value_or("");
}

bool FailTool(const std::string& tool, int status, int count) {
    return MakeDirs("/.sim/fail") &&
           WriteFile("/.sim/fail/" + tool,
                     "status=" + std::to_string(status) + " count=" + std::to_string(count) + "\n");
}

void PersonalTest::SetUp() {
    if (!InsideRecorder()) {
        GTEST_SKIP() << "runs only inside the simulated recorder";
    }
    ASSERT_EQ(UPDATE_OpenLog(), 0);
}

// GoogleTest runs this even after SetUp skips, so the close can come without an open.
void PersonalTest::TearDown() {
    UPDATE_CloseLog();
}

std::string PersonalTest::LogText() const {
    return Read(UPDATE_LOG_PATH).value_or("");
}

}  // namespace personal_fixture
