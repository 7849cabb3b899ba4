// Whether a file, or a directory, can be changed by nobody but root: each way another
// account could swap what a name gives is refused with its reason.
#include "support/root_only.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/test_files.h"

namespace {

// Lies below /tmp, so the paths that are accepted also pass through that directory.
const std::string kTop = "/tmp/root-only";

// Builds a small tree in which only root can change anything, as the starting point that each test
// then spoils. The tests must run as root, because the files have to belong to root for the cases
// without a fault to hold.
class RootOnly : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all(kTop);
        std::filesystem::create_directories(kTop + "/dir");
        // The modes are set outright because the umask takes bits away at creation: under 077 the
        // directory would start as 0700.
        chmod(kTop.c_str(), 0755);
        chmod((kTop + "/dir").c_str(), 0755);
        testcommon::WriteFile(kTop + "/dir/Program.bin", "package");
        chmod((kTop + "/dir/Program.bin").c_str(), 0644);
    }
    void TearDown() override { std::filesystem::remove_all(kTop); }
};

const char* Fault(const std::string& path) {
    return UPDATE_RootOnlyFileFault(path.c_str());
}

// Each case makes one change to the tree and names the reason expected for it. Write access for
// the group counts as much as for others. A directory open to all passes only with the sticky bit,
// 01777 against 0777, since that bit keeps other accounts from renaming or removing root's file in
// it.
TEST_F(RootOnly, FileFaultNamesEachWayAroundRoot) {
    const std::string file = kTop + "/dir/Program.bin";
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas can capture nothing and use kTop, which is
        // visible without it.
        void (*change)();
        std::string path;
        const char* fault;  // nullptr: only root can change it
    } cases[] = {
        {"root's file in root's directories", [] {}, file, nullptr},
        {"trailing slashes of a plain path", [] {}, kTop + "//dir//Program.bin", nullptr},
        {"in a sticky directory open to all", [] { chmod((kTop + "/dir").c_str(), 01777); }, file,
         nullptr},
        {"others may write the file", [] { chmod((kTop + "/dir/Program.bin").c_str(), 0666); },
         file, "it is writable by other accounts"},
        {"the group may write the file", [] { chmod((kTop + "/dir/Program.bin").c_str(), 0664); },
         file, "it is writable by other accounts"},
        {"others may write its directory", [] { chmod((kTop + "/dir").c_str(), 0777); }, file,
         "a directory on its path is writable by other accounts"},
        {"others may write a directory higher up", [] { chmod(kTop.c_str(), 0757); }, file,
         "a directory on its path is writable by other accounts"},
        {"the file is a link", [] { (void)symlink("Program.bin", (kTop + "/dir/link").c_str()); },
         kTop + "/dir/link", "it is a link"},
        {"a directory of its path is a link", [] { (void)symlink("dir", (kTop + "/via").c_str()); },
         kTop + "/via/Program.bin", "its path goes through a link"},
        {"a pipe", [] { (void)mkfifo((kTop + "/dir/pipe").c_str(), 0644); }, kTop + "/dir/pipe",
         "it is not a regular file"},
        {"a relative path", [] {}, "tmp/root-only/dir/Program.bin", "its path is not absolute"},
        {"a path that goes up", [] {}, kTop + "/dir/../dir/Program.bin", "its path holds . or .."},
        {"nothing there", [] {}, kTop + "/dir/none", "it cannot be examined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds the tree anew for each case, so that a mode or a link from the case before cannot
        // cause the fault.
        SetUp();
        c.change();
        const char* fault = Fault(c.path);
        if (c.fault == nullptr) {
            // The message is put together only when the check fails, and then fault is not null.
            EXPECT_EQ(fault, nullptr) << fault;
        } else {
            // Leaves the whole test at the first missing fault; the cases after it do not run.
            ASSERT_NE(fault, nullptr);
            EXPECT_STREQ(fault, c.fault);
        }
    }
}

// A key directory must itself be closed to others: sticky is not enough there.
TEST_F(RootOnly, DirectoryFaultTakesNoStickyDirectoryItself) {
    EXPECT_EQ(UPDATE_RootOnlyDirFault((kTop + "/dir").c_str()), nullptr);
    // The mode that the file check accepts for a directory on the path is refused when the
    // directory itself is asked about.
    chmod((kTop + "/dir").c_str(), 01777);
    EXPECT_STREQ(UPDATE_RootOnlyDirFault((kTop + "/dir").c_str()),
                 "a directory on its path is writable by other accounts");
    // Closes the directory again and opens its parent instead, so the sticky bit is judged one
    // level up, where it is enough.
    chmod((kTop + "/dir").c_str(), 0755);
    chmod(kTop.c_str(), 01777);
    // The slash at the end must not make the directory count as its own parent.
    EXPECT_EQ(UPDATE_RootOnlyDirFault((kTop + "/dir/").c_str()), nullptr);
}

}  // namespace
