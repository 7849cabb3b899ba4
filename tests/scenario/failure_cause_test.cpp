// The operator's usual mistakes: each run ends with its own failure lines, then one line
// that names the cause with the value involved, then where the log is.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/signed_packages.h"
#include "scenario/console_text.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"

namespace {

const std::string kLogPointer = "update: details in /var/log/update.log\n";

struct MistakeCase {
    const char* name;
    PackageSpec spec;                // the package at /mnt/pkg/Program.bin
    std::vector<std::string> words;  // after "update -check"
    std::string cause;               // the console's cause line
};

PackageSpec With(std::vector<std::string> extra) {
    PackageSpec spec;
    spec.extra = std::move(extra);
    return spec;
}
PackageSpec ForBoard(const char* board) {
    PackageSpec spec;
    spec.boards = {board};
    return spec;
}
PackageSpec Pub(const char* pub) {
    PackageSpec spec;
    spec.pub = pub;
    return spec;
}

// The specified failure lines come first; the last two lines are the cause (which
// starts with `cause`) and the pointer to the log.
void ExpectTold(const RunResult& r, const std::string& cause, const char* name) {
    EXPECT_NE(r.status, 0) << name;
    const size_t failed = r.out.find("load or update failed!err:");
    ASSERT_TRUE(r.out.ends_with(kLogPointer)) << name << "\n" << r.out;
    const std::string rest = r.out.substr(0, r.out.size() - kLogPointer.size());
    const size_t last = rest.rfind('\n', rest.size() - 2);
    const std::string line = rest.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_TRUE(line.starts_with(cause)) << name << "\n" << r.out;
    EXPECT_LT(failed, last) << name << "\n" << r.out;
}

TEST(FailureCause, LocalMistakesNameTheirCause) {
    const MistakeCase cases[] = {
        {"WrongPath",
         {},
         {"-local", "/mnt/pgk", "all"},
         "update: cannot read the package /mnt/pgk/Program.bin: No such file or directory"},
        {"FileForDirectory",
         {},
         {"-local", "/mnt/pkg/Program.bin", "all"},
         "update: cannot read the package /mnt/pkg/Program.bin/Program.bin: Not a directory "
         "(give the directory that holds Program.bin)"},
        {"OtherBoard",
         ForBoard("NVR_OTHER"),
         {"-local", "/mnt/pkg", "all"},
         "update: the package is not for this board: the recorder is HI3536_NVR, the package "
         "is for NVR_OTHER"},
        {"OlderVersion",
         Pub("B1022P14L03C00107"),
         {"-local", "/mnt/pkg", "all"},
         "update: the package's version B1022P14L03C00107 is not newer than the installed "
         "B1022P15L03C00107 (-force installs it anyway)"},
        {"Damaged",
         With({"--announce-crc", "12345"}),
         {"-local", "/mnt/pkg", "all"},
         "update: the package /mnt/pkg/Program.bin is damaged: its bytes do not match the "
         "checksum in its head"},
        {"Untrusted",
         With({"--sign-key", testcommon::kUntrustedSigningKey}),
         {"-local", "/mnt/pkg", "all"},
         "update: package refused: signed by key"},
    };
    for (const MistakeCase& c : cases) {
        Recorder rec;
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        MakePackage(rec.Dir() + "/mnt/pkg/Program.bin", c.spec);
        std::vector<std::string> command = {"update", "-check"};
        command.insert(command.end(), c.words.begin(), c.words.end());
        ExpectTold(rec.Run(command), c.cause, c.name);
    }
}

TEST(FailureCause, ServerMistakesNameTheServersAnswer) {
    const struct {
        const char* name;
        std::vector<std::string> servers;
        std::vector<std::string> words;  // after "update -check"
        std::string cause;
        int clientBound = 1;  // seconds each client attempt may take
    } cases[] = {
        {"WrongFtpPassword",
         {"--ftp", "operator", "secret"},
         {"-ftp", "127.0.0.1", "all", "-u", "operator", "-p", "wrong"},
         "update: could not fetch Program.bin from the ftp server 127.0.0.1 as user operator: "
         "ftpget: unexpected server response to PASS: 530",
         // The server answers a wrong password after 3 s.
         5},
        // The client is bounded here; its own time-out says "tftp: timeout" instead.
        {"NoTftpServer",
         {"--http"},
         {"-tftp", "127.0.0.1", "all"},
         "update: could not fetch Program.bin from the tftp server 127.0.0.1: "},
        {"HttpNotFound",
         {"--fault", "--mode", "404"},
         {"-mycloud", "http://127.0.0.1/Program.bin", "all"},
         "update: the server answered HTTP 404 for http://127.0.0.1/Program.bin"},
    };
    for (const auto& c : cases) {
        ServerSession servers(c.servers);
        MakePackage(servers.Srv() + "/Program.bin");
        Recorder rec;
        std::vector<std::string> command = {
            "env",
            "UPDATE_TEST_PAUSE=reboot=100,services=0,retry=0,client=" +
                std::to_string(c.clientBound),
            "update", "-check"};
        command.insert(command.end(), c.words.begin(), c.words.end());
        ExpectTold(servers.Run(rec, command), c.cause, c.name);
    }
}

// Without -check the run reboots: the cause must reach the console and the log before
// that, for the package update and for the single image alike.
TEST(FailureCause, IsToldBeforeTheReboot) {
    const struct {
        std::vector<std::string> command;
        std::string told;  // the specified failure line, the cause, the pointer
    } cases[] = {
        {{"update", "-local", "/mnt/none", "all"},
         "Update failed. System reboot soon...\n"
         "update: cannot read the package /mnt/none/Program.bin: No such file or directory\n"},
        {{"update", "-d", "-local", "/mnt/none", "uImage"},
         "load or update failed!\nupdate: image file /mnt/none/uImage is missing or empty!\n"},
    };
    for (const auto& c : cases) {
        Recorder rec;
        RunResult r = rec.Run(c.command);
        EXPECT_TRUE(rec.Rebooted()) << c.command[1];
        EXPECT_TRUE(ContainsInOrder(r.out, c.told + kLogPointer)) << r.out;
        const std::string cause = c.told.substr(c.told.find("\nupdate: ") + 1);
        EXPECT_TRUE(ContainsInOrder(rec.Read("/var/log/update.log"), "]" + cause)) << cause;
    }
}

// A word the tool does not know still ends with that word named, after the pointer.
TEST(FailureCause, NotUnderstoodStaysTheLastLine) {
    Recorder rec;
    RunResult r = rec.Run({"update", "-local", "/mnt/none", "al"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(ContainsInOrder(r.out, kLogPointer + "update: not understood: \"al\"\n")) << r.out;
    EXPECT_TRUE(r.out.ends_with("update: not understood: \"al\"\n")) << r.out;
    EXPECT_FALSE(rec.Rebooted());
}

}  // namespace
