// What a user sees when starting the tool on a recorder.
#include <gtest/gtest.h>

#include <string>

#include "common/usage_text.h"
#include "scenario/recorder_fixture.h"

namespace {

// The pieces are joined in the order the tool prints them, because UsageAnswers compares its whole
// output with this text. The first piece is turned into a std::string so that each + appends to a
// string.
const std::string kUsage = std::string(testcommon::usage_text::kHead) +
                           testcommon::usage_text::kSlaveUboot +
                           testcommon::usage_text::kSlaveKernel +
                           testcommon::usage_text::kSlaveProgram + testcommon::usage_text::kTail;

// A plain substring search, case-sensitive and without patterns. An empty `part` is found in any
// text, so a check with one would prove nothing.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Startup, UsageAnswers) {
    Recorder rec;
    struct Case {
        std::vector<std::string> command;
        int status;
    } cases[] = {
        {{"update"}, 255},
        {{"update", "-h"}, 0},
        {{"update", "-help"}, 0},
        {{"update", "--help"}, 0},
        {{"update", "update", "-h"}, 0},
        {{"update", "update", "--help"}, 0},
    };
    for (const Case& c : cases) {
        RunResult r = rec.Run(c.command);
        EXPECT_EQ(r.status, c.status) << c.command.size();
        EXPECT_EQ(r.out, kUsage);
    }
    // Information requests neither relocate nor open the log.
    EXPECT_FALSE(rec.Exists("/tmp/memupdate"));
    EXPECT_FALSE(rec.Exists("/var/log/update.log"));
}

TEST(Startup, VersionReports) {
    // The values given here come back in the reports below, so the expected text depends on this
    // recorder's set-up and not on a default.
    Recorder rec({"--pub", "B3119P02", "--new", "B3120", "--inn", "1.2.3.4", "--build-date",
                  "2019-07-03 12:34:56", "--board-type", "NVR_TEST_BOARD", "--uboot-rev",
                  "U-2017.01"});
    RunResult full = rec.Run({"update", "-v"});
    EXPECT_EQ(full.status, 0);
    // The new version's suffix is the build date as two-digit year, month and day: 2019-07-03
    // turns B3120 into B3120.190703. The last line prints the same date in full with its time.
    EXPECT_EQ(full.out,
              "Current version: B3119P02\n"
              "New Pub version: B3120.190703\n"
              "Inerversion: 1.2.3.4\n"
              "Board type: NVR_TEST_BOARD\n"
              "Uboot version: U-2017.01\n"
              "Build date: 2019-07-03 12:34:56\n");
    // The short report is the single inner-version line, with the same spelling as in the full
    // report.
    RunResult inner = rec.Run({"update", "-i"});
    EXPECT_EQ(inner.status, 0);
    EXPECT_EQ(inner.out, "Inerversion: 1.2.3.4\n");
    EXPECT_FALSE(rec.Exists("/tmp/memupdate"));
    EXPECT_FALSE(rec.Exists("/var/log/update.log"));
}

TEST(Startup, AppletWordDispatchesToTheApplet) {
    Recorder rec;
    // The word after the tool's name picks the applet, and -h belongs to the applet. Its usage
    // therefore goes to stderr with status 1, unlike the tool's own help, which goes to stdout
    // with status 0.
    RunResult r = rec.Run({"update", "flashcp", "-h"});
    // The applet sees its own name as its first word.
    EXPECT_EQ(r.err, "Usage: flashcp [-v] -g file_offset -l file_length -o flash_offset\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Dispatch happens before the start-up sequence, so an applet run leaves no update log behind.
    EXPECT_FALSE(rec.Exists("/var/log/update.log"));
}

// Help asked for the usual way is an answer, not a failure, and no device is opened:
// the device word is the very "--help" the applet would otherwise try to open.
TEST(Startup, AppletsAnswerHelp) {
    Recorder rec;
    const std::string flashcp =
        "Usage: flashcp [-v] -g file_offset -l file_length -o flash_offset\n";
    const struct Case {
        std::vector<std::string> command;
        std::string usage;
    } cases[] = {
        {{"update", "flashcp", "--help"}, flashcp},
        {{"busybox", "flashcp", "--help"}, flashcp},
        {{"update", "flashcp", "-g", "0", "--help", "/dev/mtd4"}, flashcp},
        {{"update", "flash_eraseall", "--help"}, "Usage: flash_eraseall device\n"},
        {{"busybox", "flash_eraseall", "--help"}, "Usage: flash_eraseall device\n"},
    };
    const std::string before = rec.Read("/dev/mtd4");
    for (const Case& c : cases) {
        RunResult r = rec.Run(c.command);
        EXPECT_EQ(r.status, 0) << c.command[1];
        EXPECT_EQ(r.out, c.usage) << c.command[1];
        EXPECT_EQ(r.err, "") << c.command[1];
    }
    EXPECT_EQ(rec.Read("/dev/mtd4"), before);
    EXPECT_FALSE(rec.Exists("/var/log/update.log"));
}

TEST(Startup, BadServerAddressIsRefusedAfterTheLogOpens) {
    Recorder rec;
    RunResult r = rec.Run({"update", "-tftp", "192.168.1", "all"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(
        r.out.ends_with("ip address  error(i)\ninvalid remote address: 192.168.1\n"
                        "update: the server address 192.168.1 is not four groups of 1 to "
                        "3 digits\nupdate: details in /var/log/update.log\n"))
        << r.out;
    std::string log = rec.Read("/var/log/update.log");
    EXPECT_TRUE(Contains(log, "]Start update process: update -tftp 192.168.1 all \n")) << log;
    EXPECT_TRUE(Contains(log, "]invalid remote address: 192.168.1\n")) << log;
    EXPECT_FALSE(rec.Rebooted());
}

TEST(Startup, PasswordNeverReachesLogOrConsole) {
    Recorder rec;
    // A private network without an ftp server: the fetch fails at once.
    RunResult r = rec.RunIsolated(
        {"update", "-ftp", "127.0.0.1", "all", "-check", "-u", "op", "-password", "hunter2"});
    EXPECT_EQ(r.status, 255);
    std::string log = rec.Read("/var/log/update.log");
    // Absence alone would also hold for an empty log. The three masked lines expected below prove
    // that the places which could show the password were really written.
    EXPECT_FALSE(Contains(log, "hunter2")) << log;
    EXPECT_FALSE(Contains(r.out, "hunter2")) << r.out;
    // The password is the last word of the echoed command, so its mask is followed by the
    // separating space and the newline.
    EXPECT_TRUE(Contains(log, "-password ****** \n")) << log;
    EXPECT_TRUE(Contains(log, "user:op, password:******\n")) << log;
    // The fetch command is logged in masked form too. The user name and the address keep their
    // shell quotes there, while the mask stands without them.
    EXPECT_TRUE(Contains(log, "ftpget -u 'op' -p ****** '127.0.0.1' ")) << log;
    EXPECT_FALSE(Contains(r.out, "success"));
}

TEST(Startup, RelocatesToRamBeforeOpeningTheLog) {
    Recorder rec;
    // Nothing is set up at /mnt/none, so the run ends with 255. It gets past relocation and log
    // opening first, and those two steps are what the test looks at.
    RunResult r = rec.Run({"update", "-check", "-local", "/mnt/none", "all"});
    EXPECT_EQ(r.status, 255);
    // This one is fatal, since comparing the two binaries says nothing when the RAM copy was never
    // made.
    ASSERT_TRUE(rec.Exists("/tmp/memupdate"));
    EXPECT_EQ(rec.Read("/tmp/memupdate"), rec.Read("/usr/bin/update"));
    std::string log = rec.Read("/var/log/update.log");
    // Relocation returns only in the RAM copy, so a start-up line proves the run went on
    // from /tmp/memupdate.
    EXPECT_TRUE(Contains(log, "]Start update process: update -check -local /mnt/none all \n"))
        << log;
    // The process search works through this file, and a finished run must not leave it behind.
    EXPECT_FALSE(rec.Exists("/tmp/psResult"));
}

// Held busy by a process named "update"; a second one is refused however it is started.
TEST(Startup, SecondInstanceIsRefused) {
    Recorder rec;
    for (const char* tool : {"update", "/usr/bin/update"}) {
        SCOPED_TRACE(tool);
        RunResult r = rec.Shell(
            "mkdir -p /tmp/other && printf '#!/bin/sh\\nsleep 5\\n' > /tmp/other/update && "
            "chmod +x /tmp/other/update && /tmp/other/update & i=0; "
            "until pidof update >/dev/null || [ $i -ge 100 ]; do sleep 0.1; i=$((i+1)); done; " +
            std::string(tool) +
            " -check -local /mnt/none all; s=$?; killall update 2>/dev/null; exit $s");
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(Contains(r.out, "Update is running, please wait.\n")) << r.out;
        // The refusal comes before the log is opened. As both passes share the recorder, the check
        // in the second one covers the first as well.
        EXPECT_FALSE(rec.Exists("/var/log/update.log"));
    }
}

// The process search never writes through a link planted at /tmp/psResult.
TEST(Startup, PlantedProcessListLinkIsNotFollowed) {
    Recorder rec;
    // Read before the link is planted, so the later comparison is against content that no run of
    // the tool has touched. Had the link been followed, the process list would have landed in this
    // file.
    const std::string version = rec.Read("/program/.version");
    rec.Shell("ln -s /program/.version /tmp/psResult");
    RunResult r = rec.Run({"update", "-check", "-local", "/mnt/none", "all"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(rec.Read("/program/.version"), version);
}

// A value-taking word left last: the usage text, nothing fetched or read.
TEST(Startup, ValueWordWithoutValueShowsUsage) {
    Recorder rec;
    // Each list ends in a word that needs a value. The loop takes the lists by value, so putting
    // the tool's name in front changes just the copy, and words.back() still names the option
    // under test.
    for (std::vector<std::string> words : {std::vector<std::string>{"all", "-check", "-local"},
                                           {"all", "-check", "-mycloud"},
                                           {"-tftp", "127.0.0.1", "all", "-check", "-path"}}) {
        words.insert(words.begin(), "update");
        RunResult r = rec.Run(words);
        EXPECT_EQ(r.status, 255) << words.back();
        // The usage text is searched for rather than compared, so other console output around it
        // is allowed here.
        EXPECT_TRUE(Contains(r.out, kUsage)) << r.out;
        EXPECT_FALSE(Contains(r.out, "Begin to start watch!")) << r.out;
    }
}

TEST(Startup, UnwritableLogStillRuns) {
    Recorder rec;
    // A directory in the log's place makes opening it for writing fail even for root, which file
    // permissions would not do.
    rec.Shell("rm -f /var/log/update.log && mkdir -p /var/log/update.log");
    RunResult r = rec.Run({"update", "-check", "-local", "/mnt/none", "all"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(Contains(r.out, "Open log file /var/log/update.log failed\n")) << r.out;
    // The start-up line that normally goes to the log appears on the console instead, so the
    // messages are not lost with the file.
    EXPECT_TRUE(Contains(r.out, "Start update process: update -check -local /mnt/none all \n"))
        << r.out;
    // This later error shows that the run went on past the failed log to look for the package.
    EXPECT_TRUE(Contains(r.out, "Get version failed (error No such file or directory)\n")) << r.out;
}

TEST(Startup, UnknownWordsAndBadCountsTakeThePassThroughRoute) {
    Recorder rec;
    // No server answers in a network of its own: the package cannot be fetched.
    RunResult unknown = rec.RunIsolated({"update", "-tftp", "127.0.0.1", "all", "-bogus"});
    EXPECT_EQ(unknown.status, 255);
    EXPECT_TRUE(Contains(unknown.out, "Get File failed.\n")) << unknown.out;
    EXPECT_EQ(rec.Read("/tmp/update_rate.log"), "101");
    // Too few words for -tftp: the parse fails and the missing address shows the usage.
    RunResult tooFew = rec.Run({"update", "-tftp", "127.0.0.1"});
    EXPECT_EQ(tooFew.status, 255);
    EXPECT_EQ(tooFew.out, kUsage);
    // Neither ran the start-up sequence.
    EXPECT_FALSE(rec.Exists("/tmp/memupdate"));
}

TEST(Startup, FixRequestRunsWithoutRelocationOrLog) {
    Recorder rec;
    RunResult r = rec.Run({"update", "-fix", "1"});
    // An exit code of -2 gives 254 in eight bits, which keeps this failure apart from the 255 of
    // the other refusals.
    EXPECT_EQ(r.status, 254);  // a fresh recorder's NVRAM holds no slave boot command
    EXPECT_FALSE(rec.Exists("/tmp/memupdate"));
    EXPECT_FALSE(rec.Exists("/var/log/update.log"));
}

TEST(Startup, ToolThatCannotRelocateRebootsTheRecorder) {
    Recorder rec;
    // With the file name added, the tool's path is 5 + 60 + 7 = 72 characters long. The other
    // tests run it under a short name or path.
    const std::string dir = "/tmp/" + std::string(60, 'd');
    RunResult r = rec.Shell("mkdir -p " + dir + " && cp /usr/bin/update " + dir + "/update && " +
                            dir + "/update -tftp 127.0.0.1 all");
    EXPECT_TRUE(Contains(r.out, "read update link failed, error: ")) << r.out;
    EXPECT_TRUE(rec.Rebooted());
    // 143 is 128 + 15, the shell's way of reporting a command ended by SIGTERM. The run is stopped
    // by the reboot and does not return a status of its own.
    EXPECT_EQ(r.status, 143);
}

}  // namespace
