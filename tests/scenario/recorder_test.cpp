// The simulated recorder's own contract, which every other test relies on.
#include <gtest/gtest.h>

#include <string>

#include "common/run_program.h"
#include "scenario/recorder_fixture.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Recorder, CommandStatusAndInputPassThrough) {
    Recorder rec;
    EXPECT_EQ(rec.Shell("exit 7").status, 7);
    RunResult echo = rec.Shell("read answer; echo \"got $answer\"", "yes\n");
    EXPECT_EQ(echo.status, 0);
    EXPECT_EQ(echo.out, "got yes\n");
    EXPECT_FALSE(rec.Rebooted());
}

TEST(Recorder, EveryWayOfRebootingStopsTheRecorderAtOnce) {
    // Both ask the recorder's init to shut down, as the tool's own reboot does.
    const char* reboots[] = {"reboot; sleep 30; echo survived",
                             "/bin/busybox reboot; sleep 30; echo survived"};
    for (const char* line : reboots) {
        Recorder rec;
        RunResult r = rec.Shell(line);
        EXPECT_EQ(r.status, 143) << line;
        EXPECT_TRUE(Contains(r.err, "recorder: rebooted")) << line << ": " << r.err;
        EXPECT_FALSE(Contains(r.out, "survived"));
        EXPECT_TRUE(rec.Rebooted()) << line;
    }
}

TEST(Recorder, RecorderIsItsOwnMachine) {
    Recorder rec;
    // It sees its own processes only (whatever the host runs), and its /tmp is its own.
    RunResult r = rec.Shell(
        "sleep 5 & i=0; until pidof sleep >/dev/null || [ $i -ge 100 ]; do sleep 0.1; "
        "i=$((i+1)); done; pidof sleep | wc -w; touch /tmp/inside");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_TRUE(rec.Exists("/tmp/inside"));
}

TEST(Recorder, SimulatedProgramsRecordTheirCallsAndFailOnRequest) {
    Recorder rec({"--fail", "flash_tool:3:2"});
    rec.Write("/tmp/logo.gz", "logo");
    int statuses[3];
    for (int& status : statuses) {
        status = rec.Run({"flash_tool", "w", "/tmp/logo.gz"}).status;
    }
    EXPECT_EQ(statuses[0], 3);
    EXPECT_EQ(statuses[1], 3);
    EXPECT_EQ(statuses[2], 0);
    EXPECT_EQ(rec.Read("/.sim/flash_tool/logo.gz"), "logo");
    std::string calls = rec.Read("/.sim/calls.log");
    EXPECT_EQ(calls,
              "flash_tool w /tmp/logo.gz\nflash_tool w /tmp/logo.gz\n"
              "flash_tool w /tmp/logo.gz\n");
    // Strict fakes refuse a command line the tool never issues.
    EXPECT_EQ(rec.Run({"loadtools", "/tmp/logo.gz"}).status, 2);
}

TEST(Recorder, SystemBusyboxHandsTheFlashWordsToTheTool) {
    Recorder rec;
    RunResult flashcp = rec.Run({"/bin/busybox", "flashcp", "-h"});
    EXPECT_TRUE(Contains(flashcp.err, "Usage: flashcp [-v] ")) << flashcp.err;
    RunResult erase = rec.Run({"/bin/busybox", "flash_eraseall", "/dev/mtd3"});
    EXPECT_EQ(erase.status, 0) << erase.err;
    EXPECT_TRUE(Contains(erase.out, "Erasing 128 Kibyte @ a00000 - 100% complete.\n")) << erase.out;
    EXPECT_EQ(rec.Run({"/bin/busybox", "echo", "plain"}).out, "plain\n");
}

TEST(Recorder, FlashDevicesStartErasedAndDumpTheirContents) {
    Recorder rec;
    RunResult dump = testcommon::RunProgram(
        {std::string(SOURCE_DIR) + "/sim/recorder", "dump", rec.Dir(), "/dev/mtd4", "0", "4096"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, std::string(4096, '\xff'));
}

TEST(Recorder, CountsWritesOfUnerasedFlash) {
    // Every scenario and unit test ends with this check; here it must find the one
    // page programmed twice.
    Recorder rec;
    const std::string kRecorder = std::string(SOURCE_DIR) + "/sim/recorder";
    EXPECT_EQ(testcommon::RunProgram({kRecorder, "violations", rec.Dir()}).status, 0);
    rec.Write("/tmp/page", std::string(2048, 'a'));
    const std::string write = "/usr/sbin/nandwrite -p /dev/mtd4 -g 0 -l 2048 -m /tmp/page";
    EXPECT_EQ(rec.Shell(write).status, 0);
    EXPECT_NE(rec.Shell(write).status, 0);
    RunResult violations = testcommon::RunProgram({kRecorder, "violations", rec.Dir()});
    EXPECT_EQ(violations.status, 1);
    EXPECT_EQ(violations.out, "/dev/mtd4 refused_writes=1\n");
    rec.Write("/.sim/violations-expected", "");
}

}  // namespace

namespace {

TEST(Recorder, PseudoFilesLeftOutAreAbsentAndTheRestAreTheBoards) {
    // Recorders of one build share the /proc skeleton: the left-out files must not
    // leak into a recorder that has them, nor the other way round.
    Recorder without({"--no-proc", "board_type", "--no-proc", "rmc"});
    Recorder with;
    const std::string probe =
        "for f in board_type rmc rmc/test uboot_rev; do"
        "  if [ -e /proc/$f ]; then echo \"$f here\"; else echo \"$f absent\"; fi; "
        "done; "
        "test -L /proc/self && test -d /proc/1 && echo pids; "
        "echo changed >/proc/cmdline";
    RunResult a = without.Shell(probe);
    EXPECT_EQ(a.out, "board_type absent\nrmc absent\nrmc/test absent\nuboot_rev here\npids\n")
        << a.err;
    RunResult b = with.Shell(probe);
    EXPECT_EQ(b.out, "board_type here\nrmc here\nrmc/test here\nuboot_rev here\npids\n") << b.err;
    // Writes inside land in the recorder's own files.
    EXPECT_EQ(without.Read("/proc/cmdline"), "changed\n");
    EXPECT_EQ(with.Read("/proc/cmdline"), "changed\n");
    // An absent file cannot be made from inside: the board has none.
    EXPECT_NE(without.Shell("echo x >/proc/board_type").status, 0);
    EXPECT_FALSE(without.Exists("/proc/board_type"));
}

TEST(Recorder, AnyNumberOfCommandWordsReachesTheProgramIntact) {
    // Far more words than the sandbox takes as its own arguments, with the quoting
    // and the shapes a shell could mangle.
    std::vector<std::string> words = {"it's", "a \"b\" $HOME `x`", "", "-n", "line\nbreak", "\\"};
    for (int i = 0; i < 20000; ++i) {
        words.push_back("w" + std::to_string(i));
    }
    Recorder rec;
    std::vector<std::string> command = {"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh"};
    command.insert(command.end(), words.begin(), words.end());
    RunResult r = rec.Run(command);
    std::string expected;
    for (const std::string& w : words) {
        expected += w + "|";
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "the words arrived changed: " << r.out.substr(0, 200);
    EXPECT_EQ(r.err, "");
}

}  // namespace
