// The first stage of a run: the package's own tool runs the pass, with the package kept
// under a second name while that tool removes /tmp/Program.bin at its end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apply/apply_fixture.h"
#include "apply/launch_update.h"
#include "orchestration/update_status.h"

namespace {

constexpr int kKernel = 3, kTool = 8;

// Stands in for the package's tool: records its arguments (one a line, "--" after each
// run) and the names in /tmp, removes the package as a real second stage does, and ends
// with the status in /tmp/tool.status (0 without one).
const char* kToolScript =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" >>/tmp/tool.args\n"
    "echo -- >>/tmp/tool.args\n"
    "ls /tmp/ >>/tmp/tool.ls\n"
    "rm -f /tmp/Program.bin\n"
    "exit $(cat /tmp/tool.status 2>/dev/null || echo 0)\n";

class HandOver : public ApplyTest {
  protected:
    void SetUp() override {
        ApplyTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ::unlink("/tmp/busybox");  // the handover unpacks the package's own
        tool = dir + "/tool.sh";
        testcommon::WriteFile(tool, kToolScript);
    }
    void MakeToolPackage(const std::string& path = "/tmp/Program.bin",
                         const std::vector<std::string>& extra = {}) {
        MakePackage({{kKernel, 4096}}, extra, path, {{kTool, tool}});
    }
    static std::string Text(const std::string& path) {
        std::vector<unsigned char> bytes = testcommon::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static bool Exists(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }

    std::string tool;
};

TEST_F(HandOver, PackageToolRunsEachPassWithItsWordsAndThePackageComesBack) {
    MakeToolPackage();
    std::vector<uint64_t> before = AllDevices();
    EXPECT_EQ(Apply(UPDATE_TYPE_UPDATE | UPDATE_TYPE_ALL | UPDATE_TYPE_CONFIG, 1), 0);
    // One run per pass, each with its type word, forced, never rebooting.
    EXPECT_EQ(Text("/tmp/tool.args"),
              "update\n-local\n/tmp/\nall\n-f\n-w\n-loop\n--\n"
              "update\n-local\n/tmp/\nconfig\n-f\n-w\n-loop\n--\n");
    // Each pass's second name existed while the tool ran, and the package is back.
    std::string seen = Text("/tmp/tool.ls");
    EXPECT_NE(seen.find("lnAll.bin"), std::string::npos) << seen;
    EXPECT_NE(seen.find("lnConfig.bin"), std::string::npos) << seen;
    EXPECT_TRUE(Exists("/tmp/Program.bin"));
    EXPECT_FALSE(Exists("/tmp/lnAll.bin"));
    EXPECT_FALSE(Exists("/tmp/lnConfig.bin"));
    EXPECT_TRUE(Has(LogLines(), "create hard link /tmp//lnAll.bin success"));
    // The writes are the package tool's business: this stage wrote nothing.
    EXPECT_EQ(AllDevices(), before);
    EXPECT_EQ(UpdateStatus.Progress, 20);
    EXPECT_FALSE(UPDATE_RelaunchWaiting());
}

TEST_F(HandOver, ToolFailureIsThePassResultAndStopsThePasses) {
    MakeToolPackage();
    testcommon::WriteFile("/tmp/tool.status", "3\n");
    EXPECT_EQ(Apply(UPDATE_TYPE_UPDATE | UPDATE_TYPE_ALL | UPDATE_TYPE_CONFIG), 3);
    EXPECT_EQ(Text("/tmp/tool.args"), "update\n-local\n/tmp/\nall\n-w\n-loop\n--\n");
    std::vector<std::string> log = LogLines();
    EXPECT_TRUE(Has(log, "update All.bin failed! ulRet=3"));
    EXPECT_TRUE(Exists("/tmp/Program.bin"));
}

TEST_F(HandOver, BadChecksumRunsNothingFromThePackageEvenWhenForced) {
    MakeToolPackage("/tmp/Program.bin", {"--announce-crc", "1"});
    EXPECT_EQ(Apply(UPDATE_TYPE_UPDATE | UPDATE_TYPE_ALL, 1), -4);
    EXPECT_FALSE(Exists("/tmp/tool.args"));
    EXPECT_FALSE(Exists("/tmp/busybox"));
}

TEST_F(HandOver, SecondNameLeftFromAnEarlierRunIsReplacedByThePackage) {
    MakeToolPackage();
    const std::string package = Text("/tmp/Program.bin");
    // Given the package's name after the pass, the old file would be the next pass's.
    testcommon::WriteFile("/tmp/lnAll.bin", "left over\n");
    EXPECT_EQ(Apply(UPDATE_TYPE_UPDATE | UPDATE_TYPE_ALL), 0);
    EXPECT_EQ(Text("/tmp/Program.bin"), package);
    EXPECT_FALSE(Exists("/tmp/lnAll.bin"));
}

TEST_F(HandOver, DirectoryWithShellCharactersReachesTheToolAsOneWord) {
    std::string odd = dir + "/a b;$(touch x)'q";
    ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
    MakeToolPackage(odd + "/Program.bin");
    EXPECT_EQ(Apply(UPDATE_TYPE_UPDATE | UPDATE_TYPE_UIMAGE), 0);
    EXPECT_EQ(Text("/tmp/tool.args"), "update\n-local\n" + odd + "/\nuImage\n-w\n-loop\n--\n");
    // The tool left this package alone: its second name goes, the package stays.
    EXPECT_TRUE(Exists(odd + "/Program.bin"));
    EXPECT_FALSE(Exists(odd + "/lnuImage.bin"));
    EXPECT_FALSE(Exists(dir + "/x"));
    EXPECT_FALSE(Exists("x"));
}

TEST_F(HandOver, DirectoryTooLongForTheSecondNameRunsNothing) {
    // The package's own path fits its 511 characters, but "lnSlaveProgram.bin" beside
    // it does not: cut short, the second name would be some other file's.
    std::string deep = dir;
    while (deep.size() + 1 + 200 <= 499) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    deep += "/" + std::string(499 - deep.size() - 1, 'e');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    MakeToolPackage(deep + "/Program.bin");
    ASSERT_EQ(package.size(), 511u);
    EXPECT_EQ(Apply(UPDATE_TYPE_UPDATE | UPDATE_TYPE_SLAVE_PROGRAM), -1);
    EXPECT_TRUE(Has(LogLines(), "package directory too long for its second name: " + deep + "/"));
    EXPECT_FALSE(Exists("/tmp/tool.args"));
    EXPECT_TRUE(Exists(package));
}

TEST_F(HandOver, PackageWithoutToolTakesTheDirectRouteWithTheInstalledToolLinked) {
    // The running test program is no update tool: the installed one must be linked.
    ASSERT_EQ(::symlink(BUILD_DIR "/bin/update", "/tmp/update"), 0);
    MakePackage({{kKernel, 4096}});
    EXPECT_EQ(Apply(UPDATE_TYPE_UPDATE | UPDATE_TYPE_UIMAGE), 0);
    EXPECT_FALSE(Exists("/tmp/tool.args"));
    char target[256] = {};
    ASSERT_GT(::readlink("/tmp/busybox", target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/tmp/update");
    ExpectWritten("/dev/mtd4", kKernel);
}

TEST_F(HandOver, AToolOthersMayWriteIsReplacedNeverRun) {
    ASSERT_EQ(::symlink(BUILD_DIR "/bin/update", "/tmp/update"), 0);
    testcommon::WriteFile("/tmp/busybox", "#!/bin/sh\ntouch /tmp/planted-ran\nexit 0\n");
    ASSERT_EQ(::chmod("/tmp/busybox", 0777), 0);
    MakePackage({{kKernel, 4096}});
    EXPECT_EQ(Apply(UPDATE_TYPE_UPDATE | UPDATE_TYPE_UIMAGE), 0);
    EXPECT_FALSE(Exists("/tmp/planted-ran"));
    char target[256] = {};
    ASSERT_GT(::readlink("/tmp/busybox", target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/tmp/update");
    ExpectWritten("/dev/mtd4", kKernel);
}

}  // namespace
