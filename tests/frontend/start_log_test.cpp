#include "frontend/start_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/test_files.h"
#include "shared/update_request.h"
#include "support/log.h"

namespace {

// What the stream holds so far, read through its descriptor.
std::string ReadAll(FILE* f) {
    std::fflush(f);
    return testcommon::ReadFile("/proc/self/fd/" + std::to_string(fileno(f)));
}

class StartLog : public ::testing::Test {
  protected:
    void SetUp() override {
        LogFile = std::tmpfile();
        ASSERT_NE(LogFile, nullptr);
    }
    void TearDown() override { UPDATE_CloseLog(); }
};

UpdateRequest RequestWithPassword(const char* password) {
    UpdateRequest request{};
    request.TransType = TRANS_FTP;
    request.UpdateType = 0xe3;
    std::snprintf(request.Remote, sizeof request.Remote, "10.1.2.3");
    std::snprintf(request.User, sizeof request.User, "admin");
    std::snprintf(request.Password, sizeof request.Password, "%s", password);
    return request;
}

TEST_F(StartLog, StartLinesNeverShowThePassword) {
    const char* words[] = {"update",    "-ftp",    "10.1.2.3", "all",
                           "-password", "s3cret!", "-u",       "admin"};
    UpdateRequest request = RequestWithPassword("s3cret!");
    testing::internal::CaptureStdout();
    UPDATE_LogStart(8, const_cast<char**>(words), &request);
    std::string console = testing::internal::GetCapturedStdout();
    std::string text = ReadAll(LogFile);
    EXPECT_EQ(console,
              "Start update process: update -ftp 10.1.2.3 all -password ****** -u admin \n");
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(text.find("]TransType:1, UpdateType:227, ForceFlag:0, remote:10.1.2.3, user:admin, "
                        "password:******\n"),
              std::string::npos)
        << text;
}

TEST_F(StartLog, StartLineIsCutAt511Characters) {
    std::string longWord(300, 'w');
    const char* words[] = {"update", "-tftp", longWord.c_str(), longWord.c_str(), "-p", "x"};
    UpdateRequest request = RequestWithPassword("x");
    testing::internal::CaptureStdout();
    UPDATE_LogStart(6, const_cast<char**>(words), &request);
    std::string console = testing::internal::GetCapturedStdout();
    const std::string prefix = "Start update process: ";
    ASSERT_EQ(console.rfind(prefix, 0), 0u);
    std::string joined = console.substr(prefix.size(), console.size() - prefix.size() - 1);
    EXPECT_EQ(joined.size(), 511u);
    EXPECT_EQ(joined.rfind("update -tftp " + longWord + " ", 0), 0u);
}

}  // namespace
