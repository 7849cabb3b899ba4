/*
 * Publishes progress values and failures of an update run, then checks what another process would
 * read in the progress file and what UpdateStatus holds. A value may first be combined with the
 * record of an HTTP download before it reaches both places. The tests share process-wide objects
 * and fixed paths under /tmp, so each test or table row starts with status_files::Reset(), and two
 * copies must not run against one /tmp at the same time.
 */
#include "orchestration/progress_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "acquisition/download_stat_file.h"
#include "orchestration/status_files.h"
#include "orchestration/update_status.h"
#include "support/log.h"
#include "support/temp_files.h"

namespace {

struct PublishCase {
    const char* name;
    bool downloading;                   // an HTTP download belongs to the run
    std::optional<std::string> record;  // /tmp/download_stat.log, absent when nullopt
    uint32_t value;
    const char* file;  // /tmp/update_rate.log afterwards
    int32_t error;
    int32_t progress;
    bool recordRemoved;
    const char* console;
};

// With a download, the published value is the integer mean of step value and download rate: 20 and
// 100 give 60, 0 and 37 give 18. A record that cannot be parsed counts as rate 0, so 60 gives 30.
// Stat 2, Stat 4 or a missing record turns the value into the failure 101. A plain 101 is stored
// as it is, where the mean with 100 would have been 100.
const PublishCase kPublishCases[] = {
    {"NoDownload", false, std::nullopt, 50, "50", 0, 50, false, ""},
    {"NoDownloadIgnoresRecord", false, "Stat:0,DownladRate:100", 20, "20", 0, 20, false, ""},
    {"FinishedDownload", true, "Stat:0,DownladRate:100", 20, "60", 0, 60, false, ""},
    {"RunningDownload", true, "Stat:0,DownladRate:37", 0, "18", 0, 18, false, ""},
    {"PreparedDownload", true, "Stat:1,DownladRate:0", 40, "20", 0, 20, false, ""},
    {"FailureIsNotFolded", true, "Stat:0,DownladRate:100", 101, "101", -1, 0, false, ""},
    {"TooSmall", true, "Stat:2,DownladRate:50", 60, "101", -1, 0, true,
     "Download failed err is[2]\n"},
    {"TransferFailed", true, "Stat:4,DownladRate:0", 60, "101", -1, 0, true,
     "Download failed err is[4]\n"},
    {"RecordMissing", true, std::nullopt, 60, "101", -1, 0, true, "Download failed err is[4]\n"},
    {"Unparseable", true, "garbage", 60, "30", 0, 30, false, ""},
    {"Empty", true, "", 60, "30", 0, 30, false, ""},
};

TEST(PublishProgress, FoldsTheDownloadAndStoresTheStatus) {
    for (const PublishCase& c : kPublishCases) {
        SCOPED_TRACE(c.name);
        status_files::Reset();
        if (c.downloading) {
            std::strcpy(DownloadStat.Url, "http://127.0.0.1/Program.bin");
        }
        // Tests for presence, not content, so the row with an empty record still writes its file.
        if (c.record) {
            testcommon::WriteFile(PATH_DOWNLOAD_STAT, *c.record);
        }
        testing::internal::CaptureStdout();
        UPDATE_PublishProgress(c.value);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        EXPECT_EQ(status_files::Read(PATH_UPDATE_RATE), c.file);
        EXPECT_EQ(UpdateStatus.Error, c.error);
        EXPECT_EQ(UpdateStatus.Progress, c.progress);
        // NoDownload has no record and expects no removal, so it skips this; RecordMissing gets
        // here and must find no file.
        if (c.record || c.recordRemoved) {
            EXPECT_EQ(access(PATH_DOWNLOAD_STAT, F_OK) != 0, c.recordRemoved);
        }
    }
}

TEST(PublishProgress, RewritesTheWholeFileWithMode0644) {
    status_files::Reset();
    umask(0077);  // the mode must not depend on the caller's umask
    UPDATE_PublishProgress(100);
    // The second text is shorter than the first: written over "100" without truncation it would
    // leave "500".
    UPDATE_PublishProgress(5);
    EXPECT_EQ(status_files::Read(PATH_UPDATE_RATE), "5");
    struct stat st {};
    ASSERT_EQ(stat(PATH_UPDATE_RATE, &st), 0);
    // Under umask 0077 a file merely created with mode 0644 would end up as 0600.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // A progress value clears Done; an error is kept by later progress.
    UpdateStatus.Done = 1;
    UPDATE_PublishProgress(7);
    EXPECT_EQ(UpdateStatus.Done, 0);
    UPDATE_ReportFail(-4);
    UPDATE_PublishProgress(8);
    EXPECT_EQ(UpdateStatus.Error, -4);
}

TEST(ReportFail, Leaves101AndTheCodeOrMinusOne) {
    // Zero is not an error code, so it has to be stored as -1; the others are kept.
    for (int code : {0, -4, 2, -1}) {
        status_files::Reset();
        std::strcpy(DownloadStat.Url, "http://127.0.0.1/Program.bin");  // never folded
        UPDATE_ReportFail(code);
        EXPECT_EQ(status_files::Read(PATH_UPDATE_RATE), "101") << code;
        EXPECT_EQ(UpdateStatus.Error, code != 0 ? code : -1);
    }
}

// A program polling the file while values are published sees only published values,
// never an empty or partial file.
TEST(PublishProgress, APollerNeverReadsATornValue) {
    status_files::Reset();
    // The file must exist before the poller starts, because a failed open counts as bad.
    UPDATE_PublishProgress(1);
    std::atomic<bool> publishing{true};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::string lastBad;
    std::thread poller([&] {
        while (publishing.load()) {
            std::FILE* f = std::fopen(PATH_UPDATE_RATE, "r");
            if (f == nullptr) {
                ++bad;
                continue;
            }
            // Reading at most 15 bytes into 16 zeroed ones keeps the text terminated for sscanf.
            char buf[16] = {0};
            size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            unsigned v = 0;
            if (n == 0 || std::sscanf(buf, "%u", &v) != 1 || v < 1 || v > 100) {
                ++bad;
            }
            ++reads;
        }
    });
    for (int round = 0; round < 30; ++round) {
        for (uint32_t v = 1; v <= 100; ++v) {
            UPDATE_PublishProgress(v);
        }
    }
    // Must come before the join, or the poller would loop forever.
    publishing = false;
    poller.join();
    // Without a completed read, a zero in bad would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}

TEST(PublishProgress, APlantedLinkIsReplacedNotFollowed) {
    status_files::Reset();
    testcommon::WriteFile("/tmp/victim", "keep");
    ASSERT_EQ(symlink("/tmp/victim", PATH_UPDATE_RATE), 0);
    UPDATE_PublishProgress(42);
    // Writing through the link would have put 42 here.
    EXPECT_EQ(status_files::Read("/tmp/victim"), "keep");
    EXPECT_EQ(status_files::Read(PATH_UPDATE_RATE), "42");
}

TEST(CleanFiles, TempKeepsTheProgressFileRateRemovesIt) {
    status_files::Reset();
    for (const char* p : {"/tmp/Program.bin", "/tmp/psResult", "/tmp/update_rate.log"}) {
        testcommon::WriteFile(p, "x");
    }
    UPDATE_CleanTemp();
    EXPECT_NE(access("/tmp/Program.bin", F_OK), 0);
    EXPECT_NE(access("/tmp/psResult", F_OK), 0);
    EXPECT_EQ(access("/tmp/update_rate.log", F_OK), 0);
    UPDATE_CleanRate();
    EXPECT_NE(access("/tmp/update_rate.log", F_OK), 0);
}

}  // namespace
