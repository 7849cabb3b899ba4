#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "common/scoped_layout.h"
#include "orchestration/check_remote.h"
#include "orchestration/usage.h"
#include "shared/update_request.h"
#include "support/log.h"

namespace {

struct AddressCase {
    const char* name;
    const char* remote;
    int result;
    const char* console;  // everything the check prints
};

const AddressCase kAddressCases[] = {
    {"FourGroups", "192.168.1.10", 0, ""},
    {"OneDigitGroups", "1.2.3.4", 0, ""},
    {"GroupValueNotChecked", "999.999.999.999", 0, ""},
    {"ThreeGroups", "1.2.3", -1, "ip address  error(i)\ninvalid remote address: 1.2.3\n"},
    {"FiveGroups", "1.2.3.4.5", -1, "ip address  error(i)\ninvalid remote address: 1.2.3.4.5\n"},
    {"TrailingDot", "1.2.3.4.", -1, "ip address  error(i)\ninvalid remote address: 1.2.3.4.\n"},
    {"FourDigitsLast", "1.2.3.1234", -1,
     "ip address  error(i)\ninvalid remote address: 1.2.3.1234\n"},
    {"EmptyGroup", "1..2.3", -1, "ip address  error(j)\ninvalid remote address: 1..2.3\n"},
    {"LeadingDot", ".1.2.3", -1, "ip address  error(j)\ninvalid remote address: .1.2.3\n"},
    {"FourDigitsBeforeDot", "1234.1.2.3", -1,
     "ip address  error(j)\ninvalid remote address: 1234.1.2.3\n"},
    {"HostName", "server.local", -1, "invalid remote address: server.local\n"},
    {"LetterAfterQuad", "1.2.3.4a", -1, "invalid remote address: 1.2.3.4a\n"},
    {"Blank", " 1.2.3.4", -1, "invalid remote address:  1.2.3.4\n"},
    // The letter is seen before the bad group length is.
    {"LetterBeforeBadGroup", "1234x.1.2.3", -1, "invalid remote address: 1234x.1.2.3\n"},
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.remote;
}

class CheckRemoteTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CheckRemoteTest, ChecksServerAddress) {
    const AddressCase& c = GetParam();
    UpdateRequest r{};
    r.TransType = TRANS_TFTP;
    std::snprintf(r.Remote, sizeof r.Remote, "%s", c.remote);

    ::testing::internal::CaptureStdout();
    int result = UPDATE_CheckRemote(&r);
    std::string console = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(console, c.console);
    EXPECT_EQ(UPDATE_CheckIpAddr(c.remote), c.result);
}

INSTANTIATE_TEST_SUITE_P(Addresses, CheckRemoteTest, ::testing::ValuesIn(kAddressCases),
                         [](const ::testing::TestParamInfo<AddressCase>& info) {
                             return std::string(info.param.name);
                         });

// Sources that need no server accept anything; the others check it, 4 like tftp.
TEST(CheckRemote, OnlyServerSourcesAreChecked) {
    struct {
        uint16_t trans;
        int result;
    } const cases[] = {{0, -1}, {1, -1}, {2, 0}, {3, 0}, {4, -1}, {5, 0}};
    for (const auto& c : cases) {
        UpdateRequest r{};
        r.TransType = c.trans;
        std::snprintf(r.Remote, sizeof r.Remote, "%s", "not-an-address");
        std::snprintf(r.RemotePath, sizeof r.RemotePath, "%s", "/mnt/usb");
        std::snprintf(r.Url, sizeof r.Url, "%s", "http://127.0.0.1/Program.bin");
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(UPDATE_CheckRemote(&r), c.result) << "TransType " << c.trans;
        std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(console.empty(), c.result == 0) << "TransType " << c.trans;
    }
}

TEST(CheckRemote, MissingServerPrintsUsage) {
    ScopedLayout layout(kKey7Mask);
    UpdateRequest r{};
    r.TransType = TRANS_FTP;

    ::testing::internal::CaptureStdout();
    UPDATE_Usage();
    std::string usage = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    int result = UPDATE_CheckRemote(&r);
    std::string console = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, -1);
    EXPECT_EQ(console, usage);
    EXPECT_EQ(console.rfind("Update v2.01\n", 0), 0u);
}

// A value-taking word left last ("-local", "-mycloud", "-path" with nothing after it)
// leaves an empty path or address: the usage text, like a missing server.
TEST(CheckRemote, EmptyPathOrUrlWhereTheSourceNeedsOnePrintsUsage) {
    ScopedLayout layout(kKey7Mask);
    ::testing::internal::CaptureStdout();
    UPDATE_Usage();
    const std::string usage = ::testing::internal::GetCapturedStdout();
    const struct {
        const char* name;
        uint16_t trans;
        uint16_t pathFlag;
        const char* path;
        const char* url;
        int result;
    } cases[] = {
        {"LocalWithoutPath", TRANS_LOCAL, 1, "", "", -1},
        {"AliasWithoutPath", 2, 1, "", "", -1},
        {"LocalWithPath", TRANS_LOCAL, 1, "/mnt/usb", "", 0},
        {"CloudWithoutUrl", TRANS_CLOUD, 0, "", "", -1},
        {"CloudWithUrl", TRANS_CLOUD, 0, "", "http://127.0.0.1/p", 0},
        {"TftpPathWithoutValue", TRANS_TFTP, 1, "", "", -1},
        {"FtpPathWithoutValue", TRANS_FTP, 1, "", "", -1},
        {"TftpWithoutPath", TRANS_TFTP, 0, "", "", 0},
        {"TftpWithPath", TRANS_TFTP, 1, "fw", "", 0},
    };
    for (const auto& c : cases) {
        UpdateRequest r{};
        r.TransType = c.trans;
        r.PathFlag = c.pathFlag;
        std::snprintf(r.Remote, sizeof r.Remote, "%s", "127.0.0.1");
        std::snprintf(r.RemotePath, sizeof r.RemotePath, "%s", c.path);
        std::snprintf(r.Url, sizeof r.Url, "%s", c.url);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(UPDATE_CheckRemote(&r), c.result) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.result == 0 ? "" : usage) << c.name;
    }
}

// The address messages are log messages: they reach the log file as well.
TEST(CheckRemote, MessagesReachLogFile) {
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    FILE* saved = LogFile;
    LogFile = log;
    UpdateRequest r{};
    std::snprintf(r.Remote, sizeof r.Remote, "%s", "1..2.3");

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(UPDATE_CheckRemote(&r), -1);
    ::testing::internal::GetCapturedStdout();
    LogFile = saved;

    std::rewind(log);
    char text[512] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    std::string content(text, n);
    EXPECT_NE(content.find("]ip address  error(j)\n"), std::string::npos) << content;
    EXPECT_NE(content.find("]invalid remote address: 1..2.3\n"), std::string::npos) << content;
}

}  // namespace
