// Flash preparation on the recorder: the JFFS2 collectors, the configuration remount
// and the NOR unlock.
#include "flash/flash_prep.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "flash/writer_fixture.h"

namespace {

// The tests replace system files such as /proc/mtd and /bin/mount, so they need a root where that
// is possible. They judge the code by its log lines and by what its commands did.
class FlashPrepare : public WriterTest {
  protected:
    // The log lines that name a kill command.
    static std::vector<std::string> Kills() {
        std::vector<std::string> kills;
        for (const std::string& line : LogLines()) {
            if (line.starts_with("kill cmd ")) {
                kills.push_back(line);
            }
        }
        return kills;
    }
};

TEST_F(FlashPrepare, KillsTheCollectorOfEveryListedDevice) {
    // A stand-in for the kernel thread of /dev/mtd3: a process of that name.
    std::string gc = dir + "/jffs2_gcd_mtd3";
    // The kernel names a script's process after the script file. The name has 14 characters and so
    // fits the 15 that comm can hold. The sleep also bounds the test: if the kill misses,
    // waitpid() returns after about a minute.
    testcommon::WriteFile(gc, "#!/bin/sh\nsleep 60\n");
    ::chmod(gc.c_str(), 0755);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(gc.c_str(), gc.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // It must be running under its name before the kill looks for it.
    std::string comm = "/proc/" + std::to_string(pid) + "/comm";
    // Until exec the child still has the test's own name, and a kill by name would miss it. The
    // wait is at most about a second, 100 rounds of 10 ms.
    for (int i = 0; i < 100; ++i) {
        std::vector<unsigned char> name = testcommon::ReadBytes(comm);
        if (std::string(name.begin(), name.end()) == "jffs2_gcd_mtd3\n") {
            break;
        }
        ::usleep(10000);
    }

    EXPECT_EQ(UPDATE_CountMtd(), 12);
    UPDATE_KillJffs2Gc();
    // One command is expected for each index from 0 to 11, in rising order, although only mtd3 has
    // a process here.
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        expected.push_back("kill cmd killall -9 jffs2_gcd_mtd" + std::to_string(i));
    }
    EXPECT_EQ(Kills(), expected);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // An exit by itself, after the sleep or with 127 from a failed exec, does not count as killed.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(FlashPrepare, TheHeaderLineIsNoDevice) {
    testcommon::WriteFile("/proc/mtd", "dev:    size   erasesize  name\n");
    EXPECT_EQ(UPDATE_CountMtd(), 0);
    ::truncate("/var/log/update.log", 0);
    UPDATE_KillJffs2Gc();
    // The whole log must be empty, not just free of kill commands, which is why it was truncated
    // after the count.
    EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

TEST_F(FlashPrepare, RemountChoosesByTheRootFileSystem) {
    // The recorder's mount records what it was asked instead.
    ::unlink("/bin/mount");
    // The old entry is unlinked first, so that if it is a link its target is not overwritten. The
    // script appends, so a second mount call would show up as a second line.
    testcommon::WriteFile("/bin/mount", "#!/bin/sh\necho \"$*\" >>/tmp/mounts.called\n");
    ::chmod("/bin/mount", 0755);
    const std::string yaffs2 = "-o remount,ro -t yaffs2 /dev/mtdblock3 /var/runtime";
    const std::string jffs2 = "-o remount,ro -t jffs2 /dev/mtdblock3 /var/runtime";
    // The first row holds both file system names, and yaffs2 must win. With a jffs2 root the
    // mounted UBI volume changes nothing; with squashfs it decides between a jffs2 remount and
    // none.
    struct Case {
        const char* cmdline;
        bool ubiRuntime;
        std::string mount;  // "" for none
    } cases[] = {
        {"root=/dev/mtdblock5 rootfstype=yaffs2 jffs2", false, yaffs2},
        {"rootfstype=jffs2", true, jffs2},
        {"rootfstype=squashfs", false, jffs2},
        {"rootfstype=squashfs", true, ""},
        {"ubi.mtd=5 rootfstype=ubifs", false, ""},
    };
    // Kept to reset the file for each case. Otherwise the ubi1_0 line added for the second row
    // would still be there in the third, which expects no UBI volume.
    std::vector<unsigned char> mounts = testcommon::ReadBytes("/proc/mounts");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdline);
        testcommon::WriteFile("/proc/cmdline", std::string(c.cmdline) + "\n");
        testcommon::WriteFile("/proc/mounts", mounts);
        if (c.ubiRuntime) {
            std::ofstream("/proc/mounts", std::ios::app) << "ubi1_0 /var/runtime ubifs rw 0 0\n";
        }
        ::unlink("/tmp/mounts.called");
        ::truncate("/var/log/update.log", 0);
        UPDATE_RemountConfigRo();
        std::vector<unsigned char> called = testcommon::ReadBytes("/tmp/mounts.called");
        EXPECT_EQ(std::string(called.begin(), called.end()), c.mount.empty() ? "" : c.mount + "\n");
        std::vector<std::string> log = {"remount config mtd as read-only"};
        if (c.mount.empty()) {
            log.push_back("remount nothing");
        }
        EXPECT_EQ(LogLines(), log);
    }
}

TEST_F(FlashPrepare, UnlockOnlyTouchesNorChips) {
    struct Case {
        uint32_t key;
        bool norChip;  // /dev/mtd0 made NOR (else the recorder's NAND chip)
        bool removeChip;
        std::vector<std::string> log;
    } cases[] = {
        {7, false, false, {}},
        {11, false, false, {}},
        {3, false, false, {"failed to unlock flash, error Unknown error 524"}},
        {3, true, false, {"unlock flash success!"}},
        {3, false, true, {"failed to open /dev/mtd0, error No such file or directory!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(UPDATE_SelectBoardLayout(c.key, &ActiveLayout), 0);
        std::string why;
        flashmodel::Geometry chip =
            c.norChip ? sim_test_support::Nor(512) : sim_test_support::Nand(1024);
        ASSERT_EQ(flashmodel::Device::create("/dev/mtd0", chip, &why), 0) << why;
        if (c.removeChip) {
            ::unlink("/dev/mtd0");
        }
        ::truncate("/var/log/update.log", 0);
        UPDATE_UnlockFlash();
        EXPECT_EQ(LogLines(), c.log);
    }
}

}  // namespace
