#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "acquisition/download_stat_file.h"
#include "acquisition/http_download.h"
#include "orchestration/progress_file.h"
#include "orchestration/update_status.h"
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

TEST(DownloadStat, APlantedLinkIsNotFollowed) {
    testcommon::WriteFile("/tmp/victim", "keep");
    ASSERT_EQ(symlink("/tmp/victim", PATH_DOWNLOAD_STAT), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(UPDATE_InitDownloadStat(&DownloadStat), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to open");
    EXPECT_EQ(recorder_files::Read("/tmp/victim"), "keep");
}

TEST(HttpDownload, AnExistingPackageIsTakenAsItIs) {
    testcommon::WriteFile("/tmp/Program.bin", "already here");
    testcommon::WriteFile(PATH_DOWNLOAD_STAT, "Stat:4,DownladRate:9");
    EXPECT_EQ(UPDATE_HttpDownload("http://127.0.0.1/Program.bin"), 0);
    EXPECT_EQ(StatusFile(), "Stat:4,DownladRate:9");
    EXPECT_EQ(recorder_files::Read("/tmp/Program.bin"), "already here");
    EXPECT_EQ(DownloadStat.Url[0], '\0');
}

}  // namespace
