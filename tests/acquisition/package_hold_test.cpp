// The one file a run reads its package from: kept in place only when root alone can
// change it where it is, otherwise a fresh copy of root's in /tmp, read through one
// descriptor.
#include "acquisition/package_hold.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/test_files.h"

namespace {

using testcommon::ReadFile;
using testcommon::WriteFile;

constexpr const char* kCopy = "/tmp/Program.bin";
const std::string kDir = "/tmp/hold";
const std::string kPackage = kDir + "/Program.bin";
const std::string kBytes = "head and payload";

class HoldPackage : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all(kDir);
        ::unlink(kCopy);
        std::filesystem::create_directories(kDir);
        chmod(kDir.c_str(), 0755);
        WriteFile(kPackage, kBytes);
        chmod(kPackage.c_str(), 0644);
    }
    void TearDown() override {
        std::filesystem::remove_all(kDir);
        ::unlink(kCopy);
    }
    // Holds `path`; the result and the path the run goes on with.
    std::pair<int, std::string> Hold(const std::string& path) {
        char local[512];
        std::snprintf(local, sizeof local, "%s", path.c_str());
        const int ret = UPDATE_HoldPackage(local, sizeof local);
        return {ret, local};
    }
};

TEST_F(HoldPackage, KeepsOnlyWhatRootAloneCanChangeAndCopiesTheRest) {
    const struct {
        const char* what;
        void (*change)();
        std::string path;
        bool copied;
    } cases[] = {
        {"root's file in root's RAM directory", [] {}, kPackage, false},
        {"the tool's own download", [] { std::filesystem::copy_file(kPackage, kCopy); }, kCopy,
         false},
        {"others may write it", [] { chmod(kPackage.c_str(), 0666); }, kPackage, true},
        {"others may write its directory", [] { chmod(kDir.c_str(), 0777); }, kPackage, true},
        {"a link to it", [] { (void)symlink("Program.bin", (kDir + "/link").c_str()); },
         kDir + "/link", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.change();
        const auto [ret, path] = Hold(c.path);
        EXPECT_EQ(ret, c.copied ? 1 : 0);
        EXPECT_EQ(path, c.copied ? std::string(kCopy) : c.path);
        EXPECT_EQ(ReadFile(path), kBytes);
        if (c.copied) {
            struct stat st;
            ASSERT_EQ(lstat(kCopy, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            // The copy is what the run reads from now on, whatever becomes of the original.
            WriteFile(kPackage, "changed");
            EXPECT_EQ(ReadFile(kCopy), kBytes);
        }
    }
}

// Another account's file under the tool's own name is read through its descriptor
// while the name gets a fresh file of root's.
TEST_F(HoldPackage, ForeignFileAtTheCopysOwnNameIsCopiedOverItself) {
    WriteFile(kCopy, kBytes);
    chmod(kCopy, 0666);
    const auto [ret, path] = Hold(kCopy);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(ReadFile(kCopy), kBytes);
    struct stat st;
    ASSERT_EQ(lstat(kCopy, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(HoldPackage, WhatIsNoFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo((kDir + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(Hold(kDir + "/pipe").first, -1);
    EXPECT_EQ(Hold(kDir + "/none").first, -1);
    EXPECT_FALSE(std::filesystem::exists(kCopy));
}

}  // namespace
