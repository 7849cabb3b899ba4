/*
 * Checks the version report printed on stdout, comparing the whole text so that order, spacing and
 * stray lines count. The fixture supplies a known board type and uboot revision, each test sets up
 * the version file it needs, and Report captures what one kind of request prints.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "shared/update_request.h"
#include "support/log.h"
#include "version/identity.h"
#include "version/recorder_files.h"
#include "version/version_report.h"

namespace {

using recorder_files::Saved;
using testcommon::WriteFile;

class VersionReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!recorder_files::InsideRecorder()) {
            GTEST_SKIP() << "runs only inside the simulated recorder";
        }
        // Filled before the files below are overwritten, and only once the recorder check has
        // passed.
        saved_.emplace(std::vector<std::string>{"/proc/board_type", "/proc/uboot_rev",
                                                "/program/.version", "/.version"});
        std::remove("/.version");
        ASSERT_TRUE(WriteFile("/proc/board_type", "HI3536_NVR\n"));
        ASSERT_TRUE(WriteFile("/proc/uboot_rev", "V158_20190703\n"));
    }

    static std::string Report(int kind) {
        testing::internal::CaptureStdout();
        UPDATE_PrintVersion(kind);
        return testing::internal::GetCapturedStdout();
    }

    std::optional<Saved> saved_;
};

// The new public version is the NEW text plus a six-digit date: V4.2.0 and 190703 give
// V4.2.0.190703.
TEST_F(VersionReportTest, FullReportShowsEveryValueInOrder) {
    ASSERT_TRUE(WriteFile("/program/.version",
                          "PUB:V4.1.2.0\nNEW:V4.2.0\nINN:B20190703\nBUILD:2019-07-03 10:20:30\n"));
    EXPECT_EQ(Report(INFO_VERSION),
              "Current version: V4.1.2.0\n"
              "New Pub version: V4.2.0.190703\n"
              "Inerversion: B20190703\n"
              "Board type: HI3536_NVR\n"
              "Uboot version: V158_20190703\n"
              "Build date: 2019-07-03 10:20:30\n");
}

// Without NEW and BUILD lines, and with an INN too short to hold a date, the suffix is 000000. The
// build date presets to a blank, hence two spaces after its colon.
TEST_F(VersionReportTest, MissingLinesShowTheirPresets) {
    ASSERT_TRUE(WriteFile("/program/.version", "PUB:V4.1\nINN:B7\n"));
    EXPECT_EQ(Report(INFO_VERSION),
              "Current version: V4.1\n"
              "New Pub version: Unknown.000000\n"
              "Inerversion: B7\n"
              "Board type: HI3536_NVR\n"
              "Uboot version: V158_20190703\n"
              "Build date:  \n");
}

// A missing version file adds an error line but does not stop the report.
TEST_F(VersionReportTest, NothingReadableReportsUnknown) {
    std::remove("/program/.version");
    // The file exists but is empty, which must also read as Unknown.
    ASSERT_TRUE(WriteFile("/proc/board_type", ""));
    ASSERT_TRUE(WriteFile("/proc/uboot_rev", ""));
    EXPECT_EQ(Report(INFO_VERSION),
              "open version file error\n"
              "Current version: Unknown\n"
              "New Pub version: Unknown.000000\n"
              "Inerversion: Unknown\n"
              "Board type: Unknown\n"
              "Uboot version: Unknown\n"
              "Build date:  \n");
}

TEST_F(VersionReportTest, InnerVersionKindPrintsOneLineAndOtherKindsNothing) {
    ASSERT_TRUE(WriteFile("/program/.version", "PUB:V4.1\nINN:B7\n"));
    EXPECT_EQ(Report(INFO_INNERVERSION), "Inerversion: B7\n");
    EXPECT_EQ(Report(INFO_HELP), "");
    EXPECT_EQ(Report(1), "");
}

TEST_F(VersionReportTest, ReportStaysOutOfTheLogFile) {
    ASSERT_TRUE(WriteFile("/program/.version", "PUB:V4.1\nINN:B7\n"));
    LogFile = std::tmpfile();
    ASSERT_NE(LogFile, nullptr);
    EXPECT_NE(Report(INFO_VERSION), "");
    // The position counts bytes still buffered, so 0 proves that nothing was written, without a
    // flush.
    EXPECT_EQ(std::ftell(LogFile), 0L);
    UPDATE_CloseLog();
}

}  // namespace
