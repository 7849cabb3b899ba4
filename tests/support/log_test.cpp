/*
 * Tests the log's two sinks, standard output and the stream in LogFile. The fixture fixes the time
 * zone and the clock, so that the start of a line can be compared exactly, and puts a temporary
 * file in LogFile. Tests of the real log at UPDATE_LOG_PATH close that stream first, write an
 * earlier run's text there and then call UPDATE_OpenLog.
 */
#include "support/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/test_files.h"

namespace {

time_t FixedClock() {
    // 2024-03-05 07:08:09 UTC
    return 1709622489;
}

// What the stream holds so far, read through its descriptor.
std::string ReadAll(FILE* f) {
    // Text still in the stream's buffer would be missing from the file. Opening the descriptor's
    // /proc entry gives a separate read position, so the stream goes on writing where it was.
    std::fflush(f);
    return testcommon::ReadFile("/proc/self/fd/" + std::to_string(fileno(f)));
}

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the TZ set above.
        tzset();
        UPDATE_SetLogClock(FixedClock);
        LogFile = std::tmpfile();
        ASSERT_NE(LogFile, nullptr);
    }
    void TearDown() override {
        // Some tests have already closed the log, so this must also work as a second call.
        UPDATE_CloseLog();
        UPDATE_SetLogClock(nullptr);
    }
};

TEST_F(LogTest, LineCarriesDateTimeSourceAndMessage) {
    testing::internal::CaptureStdout();
    // The expected text holds the line number of the log call, so the call has to stay on the line
    // directly below.
    int line = __LINE__ + 1;
    UPDATE_LOG("done!\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "done!\n");
    EXPECT_EQ(ReadAll(LogFile),
              "2024-03-05 07:08:09[log_test.cpp " + std::to_string(line) + "]done!\n");
}

TEST_F(LogTest, MessageWithoutLineEndLeavesTheLineOpenOnBothSinks) {
    testing::internal::CaptureStdout();
    UPDATE_LOG("Update success. System reboot now...");
    UPDATE_LOG_FILE("%d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Update success. System reboot now...");
    std::string text = ReadAll(LogFile);
    // The second message starts with its own date although the first left the line open, so both
    // stand on one line of the file.
    EXPECT_NE(text.find("reboot now...2024-03-05 07:08:09[log_test.cpp "), std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '7');
}

TEST_F(LogTest, SinkVariantsKeepToTheirSink) {
    testing::internal::CaptureStdout();
    UPDATE_LOG_FILE("file only\n");
    UPDATE_LOG_CONSOLE("console only\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "console only\n");
    std::string text = ReadAll(LogFile);
    EXPECT_NE(text.find("file only\n"), std::string::npos);
    EXPECT_EQ(text.find("console only"), std::string::npos);
}

TEST_F(LogTest, WithoutLogFileMessagesReachTheConsoleOnly) {
    UPDATE_CloseLog();
    testing::internal::CaptureStdout();
    UPDATE_LOG("before open\n");
    // With no log file this message goes nowhere; it does not turn to the console instead.
    UPDATE_LOG_FILE("lost\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "before open\n");
}

TEST_F(LogTest, LongMessagesAreWrittenWhole) {
    std::string big(5000, 'x');
    testing::internal::CaptureStdout();
    UPDATE_LOG("%s\n", big.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), big + "\n");
    EXPECT_NE(ReadAll(LogFile).find(big + "\n"), std::string::npos);
}

TEST_F(LogTest, OpenLogAppendsToTheUpdateLog) {
    UPDATE_CloseLog();
    FILE* seed = std::fopen(UPDATE_LOG_PATH, "w");
    ASSERT_NE(seed, nullptr);
    std::fputs("earlier run\n", seed);
    std::fclose(seed);
    ASSERT_EQ(UPDATE_OpenLog(), 0);
    UPDATE_LOG_FILE("next run\n");
    UPDATE_CloseLog();
    FILE* f = std::fopen(UPDATE_LOG_PATH, "r");
    ASSERT_NE(f, nullptr);
    std::string text = ReadAll(f);
    std::fclose(f);
    // The earlier text still opens the file, so opening the log did not empty it.
    EXPECT_EQ(text.rfind("earlier run\n", 0), 0u);
    EXPECT_NE(text.find("]next run\n"), std::string::npos);
}

// A client's error output lands in the log between the tool's own lines; the cause
// takes the client's last words, never one of the tool's lines or an earlier run's.
TEST_F(LogTest, LastLineSinceTheMarkIsTheClientsOwn) {
    UPDATE_CloseLog();
    FILE* seed = std::fopen(UPDATE_LOG_PATH, "w");
    ASSERT_NE(seed, nullptr);
    std::fputs("tftp: an earlier run's words\n", seed);
    std::fclose(seed);
    // Taken after the earlier run's words and before the client's, so the search starts between
    // them.
    const long mark = UPDATE_LogMark();
    EXPECT_EQ(UPDATE_LogLastLineSince(mark), "");
    ASSERT_EQ(UPDATE_OpenLog(), 0);
    // A second stream in append mode stands for the client, which writes to the same file on its
    // own.
    FILE* client = std::fopen(UPDATE_LOG_PATH, "a");
    ASSERT_NE(client, nullptr);
    // The last words end in a carriage return and are followed by an empty line; neither may show
    // in the result.
    std::fputs("ftpget: first\nftpget: unexpected server response to PASS: 530 Denied.\r\n\n",
               client);
    // Closing writes out the client's buffer, so its words come before the tool's line below.
    std::fclose(client);
    UPDATE_LOG_FILE("load bin file failed! please try again!\n");
    // The tool's own line is the last in the file and has to be passed over.
    EXPECT_EQ(UPDATE_LogLastLineSince(mark),
              "ftpget: unexpected server response to PASS: 530 Denied.");
    EXPECT_EQ(UPDATE_LogLastLineSince(UPDATE_LogMark()), "");
}

}  // namespace
