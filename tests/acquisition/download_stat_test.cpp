#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "acquisition/download_stat_file.h"
#include "acquisition/http_download.h"
#include "orchestration/progress_file.h"
#include "orchestration/update_status.h"
#include "support/package_file.h"
#include "version/recorder_files.h"

namespace {

std::string StatusFile() {
    return recorder_files::Read(PATH_DOWNLOAD_STAT).value_or("<missing>");
}

// The record the progress callback leaves for a download of (total, now) bytes.
TEST(DownloadStat, ProgressRecordsTheRateOfTheCurrentRequest) {
    const struct {
        double total;
        double now;
        const char* record;
        const char* progress;  // /tmp/update_rate.log: half the rate, folded into 0
    } cases[] = {
        {1000, 450, "Stat:0,DownladRate:45", "22"},
        {1000, 50, "Stat:0,DownladRate:5", "2"},  // shorter than the record before it
        {0, 0, "Stat:0,DownladRate:0", "0"},
        {0, 12345, "Stat:0,DownladRate:0", "0"},  // no length announced yet
        {3, 1, "Stat:0,DownladRate:33", "16"},
        {1000, 1000, "Stat:0,DownladRate:100", "50"},
    };
    ASSERT_EQ(UPDATE_InitDownloadStat(&DownloadStat), 0);
    EXPECT_EQ(StatusFile(), "Stat:1,DownladRate:0");
    std::strcpy(DownloadStat.Url, "http://127.0.0.1/Program.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(UPDATE_HttpProgressCb(nullptr, c.total, c.now, 0, 0), 0);
        EXPECT_EQ(StatusFile(), c.record);
        EXPECT_EQ(recorder_files::Read(PATH_UPDATE_RATE), c.progress);
        EXPECT_EQ(UpdateStatus.Error, 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(PATH_DOWNLOAD_STAT, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // nobody else may forge a download state
}

TEST(DownloadStat, APlantedLinkIsReplacedNotFollowed) {
    testcommon::WriteFile("/tmp/victim", "keep");
    ASSERT_EQ(symlink("/tmp/victim", PATH_DOWNLOAD_STAT), 0);
    ASSERT_EQ(UPDATE_InitDownloadStat(&DownloadStat), 0);
    EXPECT_EQ(recorder_files::Read("/tmp/victim"), "keep");
    struct stat st {};
    ASSERT_EQ(lstat(PATH_DOWNLOAD_STAT, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(StatusFile(), "Stat:1,DownladRate:0");
}

// A kept /tmp/Program.bin is taken for an address only when the tool downloaded it
// whole from exactly that address; otherwise it goes and the download starts afresh
// (here it fails: no server listens).
TEST(HttpDownload, AKeptPackageIsTakenOnlyForTheAddressItCameFrom) {
    const char* kUrl = "http://127.0.0.1/a/Program.bin";
    const struct {
        const char* name;
        const char* recorded;  // nullptr: no record
        mode_t mode;
        bool taken;
    } cases[] = {
        {"same address", kUrl, 0644, true},
        {"another address", "http://127.0.0.1/b/Program.bin", 0644, false},
        {"a prefix of the address", "http://127.0.0.1/a/Program", 0644, false},
        {"no record", nullptr, 0644, false},
        {"writable by others", kUrl, 0666, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testcommon::WriteFile("/tmp/Program.bin", "kept package");
        ASSERT_EQ(chmod("/tmp/Program.bin", c.mode), 0);
        unlink(PATH_PACKAGE_SOURCE);
        if (c.recorded != nullptr) {
            ASSERT_EQ(UPDATE_RecordPackageSource(c.recorded), 0);
        }
        testing::internal::CaptureStdout();
        int ret = UPDATE_HttpDownload(kUrl);
        testing::internal::GetCapturedStdout();
        if (c.taken) {
            EXPECT_EQ(ret, 0);
            EXPECT_EQ(recorder_files::Read("/tmp/Program.bin"), "kept package");
            EXPECT_EQ(DownloadStat.Url[0], '\0');
        } else {
            EXPECT_EQ(ret, 4);
            EXPECT_FALSE(recorder_files::Read("/tmp/Program.bin").has_value());
            EXPECT_FALSE(recorder_files::Read(PATH_PACKAGE_SOURCE).has_value());
        }
        DownloadStat = {};
    }
}

}  // namespace
