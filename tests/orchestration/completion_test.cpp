/*
 * Checks what a finished run prints and what it leaves on disk. Report turns a bare component mask
 * into the console text of the summary. The completion cases add a result code and the reboot and
 * check flags, while the record case writes through the file system and reads the file back. The
 * console tests hold a ScopedLayout for their whole length and compare the full captured text, so
 * one extra line fails them.
 */
#include "orchestration/completion.h"

#include <gtest/gtest.h>

#include <string>

#include "common/scoped_layout.h"
#include "orchestration/update_record.h"
#include "shared/update_request.h"
#include "support/log.h"
#include "version/recorder_files.h"

namespace {

std::string Report(uint16_t types) {
    // Everything but UpdateType stays zero, so the mask alone decides the text.
    UpdateRequest request{};
    request.UpdateType = types;
    testing::internal::CaptureStdout();
    UPDATE_ReportResult(&request);
    return testing::internal::GetCapturedStdout();
}

TEST(ReportResult, NamesTheComponentsOfASuccessfulUpdate) {
    ScopedLayout layout(kKey7Mask);
    // The single "all" line needs the whole of 0x00a3: 0x0003 is a part of it and gets one line
    // per component, and 0x00a3 with 0x0040 added is 0x00e3, which prints nothing.
    const struct {
        uint16_t types;
        const char* console;
    } cases[] = {
        {0x00a3, "update all success!\n"},
        {0x00a7, "update all success!\n"},  // the full update and the boot loader
        {0x0003, "update uImage success!\nupdate program success!\n"},
        {0x0788,
         "update config success!\nupdate oem success!\nupdate slave_uboot success!\n"
         "update slave_kernel success!\nupdate slave_program success!\n"},
        {0x0014, "update uboot success!\nupdate bootlogo success!\n"},
        {0x00e3, ""},  // a first-stage run reports nothing
        {0x0800, ""},  // outside the summary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.types);
        EXPECT_EQ(Report(c.types), c.console);
    }
}

TEST(CompleteRun, ReportsOnlySuccessesAndDoesNotRebootWhenNotAsked) {
    ScopedLayout layout(kKey7Mask);
    // No row pairs RebootFlag 1 with CheckFlag 0, so every run here comes back to the test.
    const struct {
        int result;
        uint16_t reboot;
        uint16_t check;
        const char* console;
    } cases[] = {
        {0, 0, 0, "update all success!\n"},  // "-wait"
        {0, 1, 1, "update all success!\n"},  // a check-only run never reboots
        {-4, 0, 1, ""},
        {-1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        UpdateRequest request{};
        request.UpdateType = 0x00a3;
        request.RebootFlag = c.reboot;
        request.CheckFlag = c.check;
        testing::internal::CaptureStdout();
        UPDATE_CompleteRun(&request, c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.result;
    }
}

TEST(UpdateRecord, IsRewrittenWholeWithBothVersionsAndTheDate) {
    testcommon::WriteFile(PATH_UPDATE_RECORD, std::string(4000, 'x'));
    UPDATE_WriteRecord("KXLPV720R006");
    std::string record = recorder_files::Read(PATH_UPDATE_RECORD).value_or("");
    const std::string head =
        "Previous Verion: KXLPV720R005B16SP03\nUpgraded Verion: KXLPV720R006\n";
    // rfind with position 0 is a prefix test: a record appended behind the 4000 old bytes would
    // fail it.
    ASSERT_EQ(record.rfind(head, 0), 0u) << record;
    std::string date = record.substr(head.size());
    EXPECT_EQ(std::count(date.begin(), date.end(), '\n'), 1) << record;
    EXPECT_NE(date.find("UTC"), std::string::npos) << record;

    // Without a version file the installed version is unknown.
    ASSERT_EQ(std::rename("/program/.version", "/program/.version.saved"), 0);
    testing::internal::CaptureStdout();
    UPDATE_WriteRecord("B");
    testing::internal::GetCapturedStdout();
    // Put back before the expectation, so a failure there still leaves the version file in place.
    std::rename("/program/.version.saved", "/program/.version");
    record = recorder_files::Read(PATH_UPDATE_RECORD).value_or("");
    EXPECT_EQ(record.rfind("Previous Verion: Unknown\nUpgraded Verion: B\n", 0), 0u) << record;
}

}  // namespace
