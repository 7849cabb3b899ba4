/*
 * Runs UPDATE_GetRemoteBin and UPDATE_GetVersionHead in-process, with fake tftp and ftpget clients
 * in place of a network. A test installs a client with a number of failures, starts the fetch
 * through RunFetch, and then compares the return value, the console text, the log and the argument
 * lists the client recorded. The VersionHead tests need no client: they read a local package and
 * compare the two buffers. RunFetch resets the pause count and the log file, so those two describe
 * the latest fetch alone.
 */
#include "acquisition/remote_fetch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/fake_client.h"
#include "support/log.h"
#include "support/test_pause.h"
#include "version/recorder_files.h"

namespace {

// Set back to 0 by RunFetch, so after a run it holds the pauses of that fetch only.
int g_pauses = 0;
// Takes the place of the real pause, so a failing fetch costs no waiting time. A pause of another
// kind or length fails the running test.
void CountPause(UPDATE_PAUSE_E kind, unsigned seconds) {
    EXPECT_EQ(kind, UPDATE_PAUSE_E::Retry);
    EXPECT_EQ(seconds, 1u);
    ++g_pauses;
}

// What one fetch leaves behind: its return value, what it printed on stdout, and the whole log
// file.
struct Fetch {
    int result;
    std::string console;
    std::string log;
};

// Runs the fetch with the log open and the pause counted instead of slept.
Fetch RunFetch(uint16_t trans, const char* remote, const char* user, const char* password,
               const char* file) {
    // The old log goes before the new one is opened, so the text read back at the end holds lines
    // of this run only.
    unlink(UPDATE_LOG_PATH);
    UPDATE_OpenLog();
    g_pauses = 0;
    UPDATE_SetTestPause(CountPause);
    testing::internal::CaptureStdout();
    int result = UPDATE_GetRemoteBin(trans, remote, user, password, file, "");
    std::string console = testing::internal::GetCapturedStdout();
    // The hook is removed again, so that code run later in this process does not count into
    // g_pauses.
    UPDATE_SetTestPause(nullptr);
    UPDATE_CloseLog();
    return {result, console, recorder_files::Read(UPDATE_LOG_PATH).value_or("")};
}

using Args = std::vector<std::string>;

// Each value reaches the client as exactly one argument, whatever it holds, and the
// shell runs nothing of it.
TEST(RemoteFetch, EveryRequestValueIsOneArgumentOfTheClient) {
    // Nearly every value holds something a shell would act on: blanks split words, quotes end a
    // quoted part, $( ) and backquotes run a command, * expands to file names.
    const char* kValues[] = {
        "Program.bin",
        "with blank",
        "semi;colon && touch /tmp/pwned",
        "it's",
        "dq\"uote",
        "$(touch /tmp/pwned)",
        "`touch /tmp/pwned`",
        "new\nline",
        "back\\slash",
        "*",
        "-leading-dash",
        "'",
    };
    for (const char* v : kValues) {
        SCOPED_TRACE(v);
        fake_client::Install("tftp", 0);
        // The value becomes the directory part, so the local name stays the same: "it's" asks for
        // "it's/Program.bin" and still stores /tmp/Program.bin.
        std::string file = std::string(v) + "/Program.bin";
        ASSERT_EQ(RunFetch(0, "127.0.0.1", "", "", file.c_str()).result, 0);
        // The whole list of calls is compared, so a second call or a value split in two fails as
        // well.
        EXPECT_EQ(fake_client::Calls("tftp"),
                  (std::vector<Args>{
                      {"-g", "-r", file, "-l", "/tmp/Program.bin", "127.0.0.1", "-b", "8192"}}));

        fake_client::Install("ftpget", 0);
        // Here the value is both user and password, while the file name stays plain.
        Fetch ftp = RunFetch(1, "127.0.0.1", v, v, "Program.bin");
        ASSERT_EQ(ftp.result, 0);
        EXPECT_EQ(fake_client::Calls("ftpget"),
                  (std::vector<Args>{
                      {"-u", v, "-p", v, "127.0.0.1", "/tmp/Program.bin", "Program.bin"}}));
        // Three of the values would create this file if a shell ran the touch inside them.
        EXPECT_NE(access("/tmp/pwned", F_OK), 0);
    }
}

TEST(RemoteFetch, LogsTheCommandWithThePasswordMasked) {
    fake_client::Install("ftpget", 0);
    Fetch f = RunFetch(1, "127.0.0.1", "op", "s3cr;et", "Program.bin");
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.console, "loading Program.bin....\ndone!\n");
    // The match starts at the bracket that closes the line's prefix, and leaves the prefix itself
    // unchecked.
    EXPECT_NE(f.log.find("]loading cmd: mkdir -p /tmp && ftpget -u 'op' -p ****** '127.0.0.1' "
                         "/tmp/Program.bin 'Program.bin' 2>>/var/log/update.log\n"),
              std::string::npos)
        << f.log;
    // Only the start of the password is searched for, so one that was cut at the semicolon or
    // masked in part is noticed too.
    EXPECT_EQ(f.log.find("s3cr"), std::string::npos) << f.log;
}

TEST(RemoteFetch, ThreeAttemptsWithAPauseAfterEachFailure) {
    const struct {
        int trans;  // 4 is fetched like tftp
        const char* tool;
        // How many client calls fail before one succeeds. Two failures give 3 calls and 2 pauses.
        // Three failures use up the attempts: 3 calls, result -1, and 3 pauses, because the last
        // failure is followed by a pause too.
        int failures;
        int result;
        int calls;
        int pauses;
        const char* console;
    } cases[] = {
        {0, "tftp", 0, 0, 1, 0, "loading Program.bin....\ndone!\n"},
        {4, "tftp", 1, 0, 2, 1, "loading Program.bin....\ndone!\n"},
        {1, "ftpget", 2, 0, 3, 2, "loading Program.bin....\ndone!\n"},
        {0, "tftp", 3, -1, 3, 3,
         "loading Program.bin....\nload bin file failed! please try again!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " failing " + std::to_string(c.failures));
        fake_client::Install(c.tool, c.failures);
        Fetch f = RunFetch(static_cast<uint16_t>(c.trans), "127.0.0.1", "u", "p", "Program.bin");
        EXPECT_EQ(f.result, c.result);
        EXPECT_EQ(static_cast<int>(fake_client::Calls(c.tool).size()), c.calls);
        EXPECT_EQ(g_pauses, c.pauses);
        // The loading line appears once, however many attempts the fetch needed.
        EXPECT_EQ(f.console, c.console);
        // The clients' error output goes to the log.
        EXPECT_EQ(f.log.find(std::string(c.tool) + ": failed") != std::string::npos, c.failures > 0)
            << f.log;
    }
}

TEST(RemoteFetch, ACommandLineThatWouldBeCutIsRefused) {
    fake_client::Install("tftp", 0);
    // The path alone has 480 + 12 = 492 characters, and the client name, options, address and log
    // redirection are added to it.
    std::string file = std::string(480, 'p') + "/Program.bin";
    Fetch f = RunFetch(0, "127.0.0.1", "", "", file.c_str());
    EXPECT_EQ(f.result, -1);
    // No recorded call means that the refusal comes before the client is started, not after a
    // failed download.
    EXPECT_TRUE(fake_client::Calls("tftp").empty());
    EXPECT_NE(f.console.find("Get remote bin file failed.\n"), std::string::npos) << f.console;
}

TEST(RemoteFetch, LocalSourcesFetchNothing) {
    fake_client::Install("tftp", 0);
    // Nothing creates /mnt/x/Program.bin, so the result 0 also shows that the fetch does not look
    // for a local source.
    for (uint16_t trans : {2, 3, 6}) {
        Fetch f = RunFetch(trans, "127.0.0.1", "", "", "/mnt/x/Program.bin");
        EXPECT_EQ(f.result, 0);
        EXPECT_EQ(f.console, "");
    }
    EXPECT_TRUE(fake_client::Calls("tftp").empty());
}

struct HeadCase {
    const char* name;
    std::string package;
};

TEST(VersionHead, ReadsTheTwoBlocksOfWhatTheFileHolds) {
    std::string full(3000, '\0');
    // The letters A to W repeat every 23 bytes. As 256 is no multiple of 23, the list starts with
    // D where the head starts with A, so swapped or shifted blocks differ. No byte is zero, so
    // file data can't pass for padding.
    for (size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<char>('A' + i % 23);
    }
    const HeadCase cases[] = {
        {"Full", full},
        {"ShorterThanTheList", full.substr(0, 1000)},
        {"ShorterThanTheHead", full.substr(0, 100)},
        {"Empty", ""},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        testcommon::WriteFile("/tmp/local.bin", c.package);
        char head[256];
        char list[1792];
        std::memset(head, 0, sizeof head);
        std::memset(list, 0, sizeof list);
        testing::internal::CaptureStdout();
        int ret = UPDATE_GetVersionHead(3, "", "", "", "/tmp/local.bin", "", head, list);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ret, 0);
        // The expected bytes are the first 256 + 1792 = 2048 of the file, filled up with zeros.
        // The 1000-byte package fills the head and 744 bytes of the list, and the other 1304 - 256
        // = 1048 bytes stay zero.
        std::string expected = c.package.substr(0, std::min<size_t>(c.package.size(), 2048));
        expected.resize(2048, '\0');
        EXPECT_EQ(std::string(head, 256) + std::string(list, 1792), expected);
    }
}

TEST(VersionHead, MissingPackageFails) {
    char head[256] = {0};
    char list[1792] = {0};
    testing::internal::CaptureStdout();
    int ret = UPDATE_GetVersionHead(3, "", "", "", "/mnt/none/Program.bin", "", head, list);
    // The text is compared in full, so the system's reason for the failed open has to be part of
    // it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Get version failed (error No such file or directory)\n");
    EXPECT_EQ(ret, -1);
}

}  // namespace
