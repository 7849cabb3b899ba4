// "-check -mycloud URL": the HTTP download against lighttpd and a server that
// misbehaves on purpose, each ending with the server's file byte for byte or with a
// clean failure, never a success with a wrong file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_files.h"
#include "scenario/console_text.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string kUrl = "http://127.0.0.1/Program.bin";

struct HttpCase {
    std::vector<std::string> server;  // with_servers.sh options
    std::string served;               // the file a success must hold; "" for a failure
    std::string console;              // a line the run prints
    std::string requests;             // the fault server's request log, when checked
};

// The served name picks the branch: a name demands status 0 and an identical file, an empty one a
// nonzero status and nothing left behind. Each call has its own servers and recorder, so the cases
// of a table share no files.
void RunCase(const HttpCase& c) {
    ServerSession servers(c.server);
    MakePackage(servers.Srv() + "/Program.bin");
    PackageSpec other;
    // The size has to differ from the default one, or comparing the download with Program2.bin
    // could not tell the two packages apart.
    other.programSize = 700001;
    MakePackage(servers.Srv() + "/Program2.bin", other);

    Recorder rec;
    RunResult r = servers.Run(rec, {"update", "-check", "-mycloud", kUrl, "all"});
    EXPECT_TRUE(ContainsInOrder(r.out, c.console)) << r.out;
    EXPECT_FALSE(rec.Rebooted());
    if (!c.served.empty()) {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(rec.Read("/tmp/Program.bin") ==
                    testcommon::ReadFile(servers.Srv() + "/" + c.served))
            << "the downloaded package differs from the server's " << c.served;
        EXPECT_EQ(rec.Read("/tmp/download_stat.log"), "Stat:0,DownladRate:100");
    } else {
        EXPECT_NE(r.status, 0) << r.out;
        // A failed check leaves neither the package nor the progress file behind.
        EXPECT_FALSE(rec.Exists("/tmp/Program.bin"));
        EXPECT_FALSE(rec.Exists("/tmp/update_rate.log"));
        EXPECT_FALSE(Contains(r.out, "success"));
    }
    // The log is compared whole, so one request too many or too few fails. An empty string leaves
    // the requests unchecked; it does not mean that none are expected.
    if (!c.requests.empty()) {
        EXPECT_EQ(servers.ServerFile("fault.log"), c.requests);
    }
}

TEST(HttpDownload, Lighttpd) {
    RunCase({{"--http"}, "Program.bin", "Begin to start watch!\n", ""});
}

// Another program polling the progress file during a download sees the sequence:
// half the download rate, rising, ending at 50.
TEST(HttpDownload, APollerReadsTheFoldedRateRising) {
    ServerSession servers({"--http"});
    PackageSpec big;
    big.programSize = 6 << 20;
    MakePackage(servers.Srv() + "/Program.bin", big);
    Recorder rec;
    // The shell polls while the background update is alive, and "wait $p" hands the update's own
    // exit status back as r.status. The echo ends each reading with a newline, so a reading of an
    // empty file becomes an empty line in /tmp/seen instead of vanishing.
    RunResult r = servers.Run(
        rec, {"/bin/sh", "-c",
              "update -check -mycloud " + kUrl +
                  " all >/dev/null & p=$!; f=/tmp/update_rate.log; "
                  "while kill -0 $p 2>/dev/null; do [ -e $f ] && { cat $f; echo; } >> /tmp/seen; "
                  "done; wait $p"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string seen = rec.Read("/tmp/seen");
    std::vector<int> values;
    size_t start = 0;
    for (size_t end; (end = seen.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = seen.substr(start, end - start);
        // This and the next assertion must come before std::stoi, which throws on an empty or
        // non-numeric line.
        ASSERT_FALSE(line.empty()) << "an empty read after " << values.size() << " values";
        ASSERT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
        values.push_back(std::stoi(line));
    }
    ASSERT_FALSE(values.empty());
    for (size_t i = 1; i < values.size(); ++i) {
        // Equal neighbours pass because the loop can read faster than the rate changes: 12, 12, 13
        // is fine, 13, 12 is not.
        EXPECT_LE(values[i - 1], values[i]) << "at read " << i;
    }
    EXPECT_EQ(values.back(), 50);
}

// The numbers are curl's: 0/404 is a transfer that worked but brought an HTTP error, 18 a body
// shorter than announced, 1 a protocol that is not supported or not allowed.
TEST(HttpDownload, ShortFailures) {
    const struct {
        const char* mode;
        const char* console;
    } cases[] = {
        {"404",
         "Http breakpoint transmission fails. err is 0/404\nDownload failed err is[2]\n"
         "File too small, maybe no file on website."},
        {"nolength", "File too small, maybe no file on website."},
        {"cut", "Fail to call curl_easy_perform, err:18"},
        // Only http and https are followed.
        {"redirect-bad", "Fail to call curl_easy_perform, err:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        RunCase({{"--fault", "--mode", c.mode}, "", c.console, ""});
    }
}

TEST(HttpDownload, RedirectToHttpIsFollowed) {
    RunCase({{"--fault", "--mode", "redirect"},
             "Program.bin",
             "",
             "GET /Program.bin None\nGET /moved/Program.bin None\n"});
}

TEST(HttpDownload, OtherSchemesAreRefused) {
    Recorder rec;
    rec.Write("/tmp/pkg.bin", "x");
    for (const char* url : {"file:///tmp/pkg.bin", "ftp://127.0.0.1/Program.bin"}) {
        RunResult r = rec.RunIsolated({"update", "-check", "-mycloud", url, "all"});
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(Contains(r.out, "Fail to call curl_easy_perform, err:1")) << r.out;
        EXPECT_FALSE(rec.Exists("/tmp/Program.bin"));
    }
}

// The cases below stall: each lasts the 30 seconds of the low-speed limit.
TEST(HttpDownload, StallThenResumeAtTheByteReached) {
    // The first pass ends in curl's timeout, 28, after a 200 answer. With bytes 0 to 99999 on disk
    // the next one needed is 100000, hence the range; the byte comparison in RunCase then proves
    // that the two parts join without gap or overlap.
    RunCase({{"--fault", "--mode", "stall"},
             "Program.bin",
             "Http breakpoint transmission fails. err is 28/200\n",
             "GET /Program.bin None\nGET /Program.bin bytes=100000-\n"});
}

TEST(HttpDownload, StallWithoutAnyByteFails) {
    RunCase({{"--fault", "--mode", "stall0"}, "", "Fail to call curl_easy_perform, err:28", ""});
}

TEST(HttpDownload, ResumeIgnoredStartsAgainFromZero) {
    // The third request carries no range again. The 100000 bytes of the first pass must be dropped
    // before it, or the result would not match the served file.
    RunCase({{"--fault", "--mode", "ignore-range"},
             "Program.bin",
             "resume refused by the server, starting again from byte 0\n",
             "GET /Program.bin None\nGET /Program.bin bytes=100000-\nGET /Program.bin None\n"});
}

TEST(HttpDownload, ResumeAnswered416StartsAgainFromZero) {
    RunCase({{"--fault", "--mode", "416"},
             "Program.bin",
             "resume refused by the server, starting again from byte 0\n",
             "GET /Program.bin None\nGET /Program.bin bytes=100000-\nGET /Program.bin None\n"});
}

TEST(HttpDownload, FileChangedBetweenPassesIsFetchedWhole) {
    // Program2.bin is the expected result: keeping the first 100000 bytes of the earlier file
    // would mix two packages.
    RunCase({{"--fault", "--mode", "change-size"},
             "Program2.bin",
             "resume refused by the server, starting again from byte 0\n",
             "GET /Program.bin None\nGET /Program.bin bytes=100000-\nGET /Program.bin None\n"});
}

}  // namespace
