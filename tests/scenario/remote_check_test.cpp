// "-check" runs that fetch the package from real tftp and ftp servers in a private
// network.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/test_files.h"
#include "scenario/console_text.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"

namespace {

// Runs check-only updates against tftp and ftp servers and compares exit status, console text and
// leftover files with what is expected. ServerSession must come up first, because packages are
// written into the directory it serves; a Recorder then runs the command inside the servers'
// network. The first test shares one session and one recorder among its cases, so it clears the
// previous download before each run. The second leaves the served directory empty, which makes the
// fetch fail.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Quotes, spaces and semicolons break a shell command that takes these words unquoted. An executed
// substitution from the password or directory would leave /tmp/pwned behind, which the test looks
// for at its end.
const std::string kUser = "op er;'x";
// Both fit the request's 31 characters.
const std::string kPassword = "p w$(touch /tmp/pwned)\"`id`";
const std::string kOddDir = "d i;r'$(touch /tmp/pwned)";

TEST(RemoteCheck, FetchesByTftpAndFtpAndChecks) {
    ServerSession servers({"--tftp", "--ftp", kUser, kPassword});
    PackageSpec bad;
    bad.extra = {"--announce-crc", "12345"};
    MakePackage(servers.Srv() + "/Program.bin");
    // The name splits into three nested directories, "d i;r'$(touch ", "tmp" and "pwned)", so a
    // single mkdir call would not do.
    std::filesystem::create_directories(servers.Srv() + "/" + kOddDir);  // it holds slashes
    MakePackage(servers.Srv() + "/" + kOddDir + "/Program.bin");
    mkdir((servers.Srv() + "/bad").c_str(), 0755);
    MakePackage(servers.Srv() + "/bad/Program.bin", bad);
    // Only the top package is read, yet the TftpPath case is compared with it too: MakePackage
    // must give equal bytes for equal specs.
    const std::string good = testcommon::ReadFile(servers.Srv() + "/Program.bin");

    Recorder rec;
    const struct {
        const char* name;
        std::vector<std::string> words;
        // The status is eight bits wide, so 252 stands for -4 (256 - 4).
        int status;
        const char* console;
    } cases[] = {
        {"Tftp", {"-tftp", "127.0.0.1", "all"}, 0, "loading Program.bin....\ndone!\n"},
        {"Ftp", {"-ftp", "127.0.0.1", "all", "-u", kUser, "-p", kPassword}, 0, "done!\n"},
        {"TftpPath", {"-tftp", "127.0.0.1", "all", "-path", kOddDir}, 0, "done!\n"},
        {"BadChecksum",
         {"-tftp", "127.0.0.1", "all", "-path", "bad"},
         252,
         "update check crc failed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A package left by an earlier case would break the BadChecksum case, which expects no
        // file.
        rec.Shell("rm -f /tmp/Program.bin");
        std::vector<std::string> command = {"update", "-check"};
        command.insert(command.end(), c.words.begin(), c.words.end());
        RunResult r = servers.Run(rec, command);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(ContainsInOrder(r.out, c.console)) << r.out;
        EXPECT_FALSE(rec.Rebooted());
        if (c.status == 0) {
            // A check-only run keeps the fetched package: the server's bytes exactly.
            EXPECT_TRUE(rec.Read("/tmp/Program.bin") == good);
        } else {
            EXPECT_FALSE(rec.Exists("/tmp/Program.bin"));
            EXPECT_FALSE(rec.Exists("/tmp/update_rate.log"));
        }
    }
    EXPECT_FALSE(rec.Exists("/tmp/pwned"));
    // Even as plain text, this piece of the password must not reach the log.
    EXPECT_FALSE(Contains(rec.Read("/var/log/update.log"), "`id`"));
}

TEST(RemoteCheck, ThreeFailedAttemptsEndTheRun) {
    ServerSession servers({"--tftp"});
    Recorder rec;
    RunResult r = servers.Run(rec, {"update", "-check", "-tftp", "127.0.0.1", "all"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(ContainsInOrder(r.out,
                                "loading Program.bin....\nload bin file failed! please try again!\n"
                                "Get remote bin file failed.\ncompare version failed.\nerr:-1!\n"
                                "load or update failed!err:-1\n"))
        << r.out;
    EXPECT_FALSE(rec.Rebooted());
}

}  // namespace
