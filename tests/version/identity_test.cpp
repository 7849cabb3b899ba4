/*
 * Plants contents in the recorder's /proc files and version files, calls the identity readers, and
 * compares the return value and each output buffer with a table of expected results. Buffers start
 * with a preset, so a test can tell text that was written from text that was left alone, and
 * Guarded buffers also reveal a write past the end. The fixture skips its tests outside the
 * simulated recorder, because they overwrite system paths. The build-date tests need no files and
 * run anywhere. Throughout, 0 means success or yes and -1 means failure or no.
 */
#include "version/identity.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "version/recorder_files.h"

namespace {

using namespace std::string_literals;
using recorder_files::ProcHidden;
using recorder_files::Saved;
using testcommon::WriteFile;

constexpr char kGuard = '#';

// A caller's buffer of `Size` bytes followed by guard bytes that must survive.
template <std::size_t Size>
struct Guarded {
    // The function under test is told nothing of the eight extra bytes, which lie directly behind
    // the area it may use.
    char Text[Size + 8];
    // The guard fill must come before the preset. snprintf writes at most Size bytes including the
    // NUL, so even a preset that is too long leaves the guard bytes alone.
    explicit Guarded(const char* preset = "") {
        std::memset(Text, kGuard, sizeof Text);
        std::snprintf(Text, Size, "%s", preset);
    }
    bool Intact() const {
        for (std::size_t i = Size; i < sizeof Text; ++i) {
            if (Text[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
    // strnlen keeps the read inside the buffer if the function under test left no NUL; the result
    // then differs from the expected text instead of running on.
    std::string Str() const { return std::string(Text, strnlen(Text, Size)); }
};

class IdentityTest : public ::testing::Test {
  protected:
    // GTEST_SKIP returns from here, so outside the recorder saved_ stays empty and the test body
    // does not run.
    void SetUp() override {
        if (!recorder_files::InsideRecorder()) {
            GTEST_SKIP() << "runs only inside the simulated recorder";
        }
        // Lists the paths that the tests below overwrite or remove; a test that touches another
        // system file needs it added here.
        saved_.emplace(std::vector<std::string>{"/proc/board_type", "/proc/uboot_rev",
                                                "/proc/cmdline", "/proc/mounts",
                                                "/program/.version", "/.version"});
    }
    // Optional because it may be filled only after the recorder check has passed. It is destroyed
    // with the fixture, after each test.
    std::optional<Saved> saved_;
};

// ---- Board type and boot loader revision ---------------------------------------------

struct LineCase {
    const char* Name;
    std::string Content;
    int Result;
    std::string Expected;
};

// A file with just a line end is a successful empty answer, while an empty file is a failure that
// yields "Unknown". The 300-character line is cut to 127, which leaves room for the NUL.
const LineCase kLineCases[] = {
    {"plain", "HI3536_NVR\n", 0, "HI3536_NVR"},
    {"first line only", "HI3536_NVR\nsecond\n", 0, "HI3536_NVR"},
    {"only a line end", "\n", 0, ""},
    {"no line end keeps the text", "V158", 0, "V158"},
    {"long line cut to 127", std::string(300, 'b') + "\n", 0, std::string(127, 'b')},
    {"nothing printed", "", -1, "Unknown"},
};

TEST_F(IdentityTest, BoardTypeAndUbootRevComeFromTheFirstLine) {
    // Pairs a file with its reader, so both functions go through the same cases.
    struct Probe {
        const char* File;
        int (*Read)(char*);
    };
    for (const Probe& probe : {Probe{"/proc/board_type", UPDATE_GetBoardType},
                               Probe{"/proc/uboot_rev", UPDATE_GetUbootRev}}) {
        for (const LineCase& c : kLineCases) {
            SCOPED_TRACE(std::string(probe.File) + ": " + c.Name);
            ASSERT_TRUE(WriteFile(probe.File, c.Content));
            // The preset must be gone after each call, including the case that expects an empty
            // string.
            Guarded<IDENTITY_BOARD_TYPE_SIZE> out("preset");
            EXPECT_EQ(probe.Read(out.Text), c.Result);
            EXPECT_EQ(out.Str(), c.Expected);
            EXPECT_TRUE(out.Intact());
        }
    }
}

TEST_F(IdentityTest, AbsentPseudoFilesAnswerUnknown) {
    // A named local, so it lives until the test ends and covers all the calls below.
    ProcHidden hidden;
    ASSERT_TRUE(hidden.Ok());
    char board[IDENTITY_BOARD_TYPE_SIZE] = "preset";
    char uboot[IDENTITY_UBOOT_REV_SIZE] = "preset";
    EXPECT_EQ(UPDATE_GetBoardType(board), -1);
    EXPECT_STREQ(board, "Unknown");
    EXPECT_EQ(UPDATE_GetUbootRev(uboot), -1);
    EXPECT_STREQ(uboot, "Unknown");
    // An unreadable command line gives the same -1 as one that does not name the file system; a
    // caller cannot tell the two apart.
    EXPECT_EQ(UPDATE_CmdlineHasExt4(), -1);
    EXPECT_EQ(UPDATE_CmdlineHasJffs2(), -1);
}

// ---- Kernel command line ---------------------------------------------------------------

struct CmdlineCase {
    const char* Name;
    std::string Cmdline;
    // Expected answers of the four probes: 0 when the name is found, -1 when it is not, the
    // reverse of a truth value.
    int Yaffs2, Jffs2, Squashfs, Ext4;
};

// A name counts wherever it stands in the text read, so "overlay=jffs2" is a hit and two probes
// can say yes together. The 255 x characters fill the part that is read and push ext4 just behind
// it.
const CmdlineCase kCmdlineCases[] = {
    {"jffs2 root", "mem=512M console=ttyAMA0,115200 root=/dev/mtdblock5 rootfstype=jffs2\n", -1, 0,
     -1, -1},
    {"yaffs2 root", "root=/dev/mtdblock5 rootfstype=yaffs2\n", 0, -1, -1, -1},
    {"squashfs root", "root=/dev/mtdblock5 rootfstype=squashfs\n", -1, -1, 0, -1},
    {"ext4 root", "root=/dev/mmcblk0p8 rootfstype=ext4 rw\n", -1, -1, -1, 0},
    {"two names", "rootfstype=squashfs overlay=jffs2\n", -1, 0, 0, -1},
    {"ubi root names none", "ubi.mtd=5 root=ubi0:rootfs rootfstype=ubifs\n", -1, -1, -1, -1},
    {"only the first 255 characters count", std::string(255, 'x') + "ext4\n", -1, -1, -1, -1},
    {"only the first line counts", "console=ttyAMA0\nrootfstype=ext4\n", -1, -1, -1, -1},
    {"empty", "", -1, -1, -1, -1},
};

TEST_F(IdentityTest, CmdlineProbesLookForTheirFileSystemName) {
    for (const CmdlineCase& c : kCmdlineCases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFile("/proc/cmdline", c.Cmdline));
        EXPECT_EQ(UPDATE_CmdlineHasYaffs2(), c.Yaffs2);
        EXPECT_EQ(UPDATE_CmdlineHasJffs2(), c.Jffs2);
        EXPECT_EQ(UPDATE_CmdlineHasSquashfs(), c.Squashfs);
        EXPECT_EQ(UPDATE_CmdlineHasExt4(), c.Ext4);
        // The one reading for all four gives the same answers.
        const CMDLINE_FS_S all = UPDATE_CmdlineFileSystems();
        // The structure holds truth values, so the probe's 0 has to be turned into true before
        // comparing.
        EXPECT_EQ(all.Yaffs2, c.Yaffs2 == 0);
        EXPECT_EQ(all.Jffs2, c.Jffs2 == 0);
        EXPECT_EQ(all.Squashfs, c.Squashfs == 0);
        EXPECT_EQ(all.Ext4, c.Ext4 == 0);
    }
}

// ---- Mount table -------------------------------------------------------------------------

const char kMountsHead[] =
    "rootfs / rootfs rw 0 0\n"
    "proc /proc proc rw,relatime 0 0\n"
    "ubi0:program /program ubifs ro,relatime 0 0\n";

TEST_F(IdentityTest, UbiRuntimeNeedsTheEntryWithinOneLine) {
    // The volume and its mount point must stand together in the text of one line, with the text
    // ending at a NUL. The cases holding a NUL use the s suffix, because a plain literal would be
    // cut there when converted to a string.
    const struct {
        const char* Name;
        std::string Mounts;
        int Expected;
    } kCases[] = {
        {"absent", kMountsHead, -1},
        {"present", std::string(kMountsHead) + "ubi1_0 /var/runtime ubifs rw 0 0\n", 0},
        {"first line", "ubi1_0 /var/runtime ubifs rw 0 0\n", 0},
        // Starts at column 31 of its line, so a 49-character reader would split it.
        {"far into a long line",
         std::string(kMountsHead) +
             "overlay-of-the-recorder-config-ubi1_0 /var/runtime ubifs rw 0 0\n",
         0},
        {"other volume", std::string(kMountsHead) + "ubi1_0 /var/config ubifs rw 0 0\n", -1},
        {"split across lines", std::string(kMountsHead) + "x ubi1_0\n/var/runtime y\n", -1},
        {"last line without line end", std::string(kMountsHead) + "ubi1_0 /var/runtime", 0},
        // A NUL ends the text of its line only: the next line is still a line of its own.
        {"after a line holding a NUL", std::string(kMountsHead) + "junk\0x\nubi1_0 /var/runtime\n"s,
         0},
        {"split by a NUL and a line end", std::string(kMountsHead) + "ubi1_0 \0\n/var/runtime\n"s,
         -1},
        {"behind a NUL in its own line", std::string(kMountsHead) + "x\0ubi1_0 /var/runtime\n"s,
         -1},
        {"empty", "", -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFile("/proc/mounts", c.Mounts));
        EXPECT_EQ(UPDATE_IsUbiRuntime(), c.Expected);
    }
}

TEST_F(IdentityTest, UnreadableMountTableIsLoggedAndAnswersNo) {
    ProcHidden hidden;
    ASSERT_TRUE(hidden.Ok());
    // Capture starts after the setup, so the comparison below sees only what the call prints.
    testing::internal::CaptureStdout();
    EXPECT_EQ(UPDATE_IsUbiRuntime(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "fopen /proc/mounts is error \r\n");
}

// ---- Version file ----------------------------------------------------------------------

struct VersionValues {
    // The values in the order in which UPDATE_GetVersion takes its buffers.
    std::string Pub, New, Inn, Date, Time;
};

struct VersionCase {
    const char* Name;
    std::string File;
    VersionValues Expected;
};

// What the buffers hold before the call; a key not found in the file must leave its value here
// unchanged. It must stay above kVersionCases, which copies it during initialization.
const VersionValues kPreset = {"pub?", "new?", "inn?", "date?", "time?"};

// A value is the first word after its key, and BUILD fills two buffers from two words. The
// over-long build line is cut to 10 characters of date and 8 of time. In the last case "PUB:V1 "
// and 120 x characters make 127, so INN:bad begins exactly where a second 127-character piece
// would.
const VersionCase kVersionCases[] = {
    {"all keys",
     "PUB:V4.1.2.0\nNEW:V4.2.0.1\nINN:INN20190703\nBUILD:2019-07-03 10:20:30\n",
     {"V4.1.2.0", "V4.2.0.1", "INN20190703", "2019-07-03", "10:20:30"}},
    {"only PUB and INN", "PUB:V4.1\nINN:B77\n", {"V4.1", "new?", "B77", "date?", "time?"}},
    {"later line wins", "PUB:V1\nPUB:V2\n", {"V2", "new?", "inn?", "date?", "time?"}},
    {"first word only, blanks after the key skipped",
     "PUB: V1 beta\nINN:\tB7 x\n",
     {"V1", "new?", "B7", "date?", "time?"}},
    {"keys are case-sensitive and must start the line",
     "pub:V1\n PUB:V2\nXPUB:V3\n",
     {"pub?", "new?", "inn?", "date?", "time?"}},
    {"key without value keeps the preset", "PUB:\nINN: \n", kPreset},
    {"CRLF line ends",
     "PUB:V1\r\nBUILD:2019-07-03 10:20:30\r\n",
     {"V1", "new?", "inn?", "2019-07-03", "10:20:30"}},
    {"build date without time",
     "BUILD:2019-07-03\n",
     {"pub?", "new?", "inn?", "2019-07-03", "time?"}},
    {"last line without line end", "NEW:V9", {"pub?", "V9", "inn?", "date?", "time?"}},
    {"over-long values are cut to their buffers",
     "PUB:" + std::string(200, 'p') + "\nBUILD:2019-07-03T1 10:20:30.123456\n",
     {std::string(127, 'p'), "new?", "inn?", "2019-07-03", "10:20:30"}},
    // Past the first 127 characters of a line: not the start of a line, though a
    // reader in 127-character pieces would see it as one.
    {"a NUL ends the value, not the line",
     "PUB:V1\0junk\nNEW:V2\n"s,
     {"V1", "V2", "inn?", "date?", "time?"}},
    {"the line after a junk line holding a NUL keeps its key",
     "x\0y\nINN:B7\n"s,
     {"pub?", "new?", "B7", "date?", "time?"}},
    {"key inside a long line",
     "PUB:V1 " + std::string(120, 'x') + "INN:bad\n",
     {"V1", "new?", "inn?", "date?", "time?"}},
};

TEST_F(IdentityTest, VersionFileKeysFillTheirBuffers) {
    // With the root file gone, an answer can come only from the file written in the loop. The
    // result is ignored because the file may not exist.
    std::remove("/.version");
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFile("/program/.version", c.File));
        Guarded<IDENTITY_VERSION_SIZE> pub(kPreset.Pub.c_str()), newVersion(kPreset.New.c_str()),
            inn(kPreset.Inn.c_str());
        Guarded<IDENTITY_DATE_SIZE> date(kPreset.Date.c_str());
        Guarded<IDENTITY_TIME_SIZE> time(kPreset.Time.c_str());
        // The return value tells that a file was read, not that a key was found: the cases without
        // a usable key expect 0 too.
        EXPECT_EQ(UPDATE_GetVersion(pub.Text, newVersion.Text, inn.Text, date.Text, time.Text), 0);
        EXPECT_EQ(pub.Str(), c.Expected.Pub);
        EXPECT_EQ(newVersion.Str(), c.Expected.New);
        EXPECT_EQ(inn.Str(), c.Expected.Inn);
        EXPECT_EQ(date.Str(), c.Expected.Date);
        EXPECT_EQ(time.Str(), c.Expected.Time);
        EXPECT_TRUE(pub.Intact() && newVersion.Intact() && inn.Intact() && date.Intact() &&
                    time.Intact());
    }
}

// A line is never held whole: reading a file with a 48 MiB line must not cost its size.
TEST_F(IdentityTest, HugeVersionLineCostsNoMemory) {
    constexpr std::size_t kChunk = 1 << 20;
    // Allocated before the first memory reading, so this 1 MiB block is part of the baseline.
    const std::string junk(kChunk, 'x');
    {
        // The 48 MiB line is written in pieces, so the test does not raise its own peak. After a
        // failed write the remaining steps are skipped, but the file is still closed before ok is
        // asserted.
        std::FILE* file = std::fopen("/program/.version", "w");
        ASSERT_NE(file, nullptr);
        bool ok = std::fputs("PUB:V1 ", file) >= 0;
        for (int i = 0; ok && i < 48; ++i) {
            ok = std::fwrite(junk.data(), 1, junk.size(), file) == junk.size();
        }
        // The key behind the long line shows that the reader finds the next real line start.
        ok = ok && std::fputs("\nINN:B7\n", file) >= 0;
        ASSERT_EQ(std::fclose(file), 0);
        ASSERT_TRUE(ok);
    }
    // ru_maxrss is the peak of the process and does not fall again, so the difference is the
    // growth caused by the call. On Linux it is in KiB: holding the line would add about 49152,
    // far over the 4096 allowed.
    struct rusage before {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    char pub[IDENTITY_VERSION_SIZE] = "", newVersion[IDENTITY_VERSION_SIZE] = "",
         inn[IDENTITY_VERSION_SIZE] = "", date[IDENTITY_DATE_SIZE] = "",
         time[IDENTITY_TIME_SIZE] = "";
    EXPECT_EQ(UPDATE_GetVersion(pub, newVersion, inn, date, time), 0);
    struct rusage after {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
    EXPECT_STREQ(pub, "V1");
    EXPECT_STREQ(inn, "B7");
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 4096) << "peak grew by KiB";
}

TEST_F(IdentityTest, ProgramVersionFileHidesTheRootOne) {
    ASSERT_TRUE(WriteFile("/program/.version", "PUB:V-program\n"));
    // NEW stands only in the root file. If the two files were merged, newVersion would lose its
    // preset below.
    ASSERT_TRUE(WriteFile("/.version", "PUB:V-root\nNEW:V-root-new\n"));
    char pub[IDENTITY_VERSION_SIZE] = "", newVersion[IDENTITY_VERSION_SIZE] = "preset",
         inn[IDENTITY_VERSION_SIZE] = "", date[IDENTITY_DATE_SIZE] = "",
         time[IDENTITY_TIME_SIZE] = "";
    EXPECT_EQ(UPDATE_GetVersion(pub, newVersion, inn, date, time), 0);
    EXPECT_STREQ(pub, "V-program");
    EXPECT_STREQ(newVersion, "preset");

    // Once the program file is gone, the same call must fall back to the root file and overwrite
    // the earlier answers.
    ASSERT_EQ(std::remove("/program/.version"), 0);
    EXPECT_EQ(UPDATE_GetVersion(pub, newVersion, inn, date, time), 0);
    EXPECT_STREQ(pub, "V-root");
    EXPECT_STREQ(newVersion, "V-root-new");
}

TEST_F(IdentityTest, NoVersionFileGivesUnknownAndKeepsDateAndTime) {
    std::remove("/program/.version");
    std::remove("/.version");
    // Each buffer has its own preset, so the checks can tell the three version texts, which become
    // "Unknown", from date and time, which must stay untouched.
    char pub[IDENTITY_VERSION_SIZE] = "p", newVersion[IDENTITY_VERSION_SIZE] = "n",
         inn[IDENTITY_VERSION_SIZE] = "i", date[IDENTITY_DATE_SIZE] = "d",
         time[IDENTITY_TIME_SIZE] = "t";
    testing::internal::CaptureStdout();
    EXPECT_EQ(UPDATE_GetVersion(pub, newVersion, inn, date, time), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open version file error\n");
    EXPECT_STREQ(pub, "Unknown");
    EXPECT_STREQ(newVersion, "Unknown");
    EXPECT_STREQ(inn, "Unknown");
    EXPECT_STREQ(date, "d");
    EXPECT_STREQ(time, "t");
}

// ---- Build-date suffix -----------------------------------------------------------------

TEST(BuildDateSuffix, YearMonthDayAsTwoDigitsEach) {
    // Each part is reduced to its last two digits, so 1999 gives 99. A missing part becomes 00,
    // and reading stops at the first part that is not a number: in "2019-x-3" the 3 is not used.
    const struct {
        const char* Date;
        const char* Suffix;
    } kCases[] = {
        {"2019-07-03", ".190703"}, {"2019-7-3", ".190703"}, {"2000-12-31", ".001231"},
        {"", ".000000"},           {"2019", ".190000"},     {"2019-07", ".190700"},
        {"2019-x-3", ".190000"},   {"abc", ".000000"},      {"1999-1-2 junk", ".990102"},
    };
    for (const auto& c : kCases) {
        char buf[IDENTITY_DATE_SUFFIX_SIZE] = "";
        char newVersion[IDENTITY_VERSION_SIZE] = "V4.2";
        // The suffix is both stored in buf and appended to the text already in newVersion.
        UPDATE_AppendBuildDate(c.Date, buf, newVersion);
        EXPECT_STREQ(buf, c.Suffix) << c.Date;
        EXPECT_EQ(std::string(newVersion), std::string("V4.2") + c.Suffix) << c.Date;
    }
}

TEST(BuildDateSuffix, NeverOverflowsTheBuffers) {
    Guarded<IDENTITY_DATE_SUFFIX_SIZE> buf;
    Guarded<IDENTITY_VERSION_SIZE> full(std::string(127, 'v').c_str());
    // The version text already has its full 127 characters, so nothing can be appended. The huge
    // numbers try to widen the suffix; for buf only the guard bytes are checked, not the text.
    UPDATE_AppendBuildDate("99999999999-99999999999-99999999999", buf.Text, full.Text);
    EXPECT_EQ(full.Str(), std::string(127, 'v'));
    EXPECT_TRUE(buf.Intact());
    EXPECT_TRUE(full.Intact());

    // There is room for three more characters, since 124 + 3 = 127, so the seven of ".190703" are
    // cut to ".19".
    Guarded<IDENTITY_VERSION_SIZE> almost(std::string(124, 'v').c_str());
    UPDATE_AppendBuildDate("2019-07-03", buf.Text, almost.Text);
    EXPECT_EQ(almost.Str(), std::string(124, 'v') + ".19");
    EXPECT_TRUE(almost.Intact());
}

}  // namespace
