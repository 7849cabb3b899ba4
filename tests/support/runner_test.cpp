/*
 * Runs real commands through the runners and checks the number they return and the text they
 * print. UPDATE_System hands a line to the shell, UPDATE_ExecCmd splits a line into words itself,
 * and UPDATE_ExecArgv takes ready words. Scripts and output files in /tmp carry back to the test
 * what the child saw. The last cases send quoted values through the shell and read the recorded
 * calls of the service stop.
 */
#include "support/runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>
#include <sstream>
#include <string>

#include "common/test_files.h"
#include "support/log.h"

namespace {

using testcommon::ReadFile;

// The interpreter line and the execute bits are needed because UPDATE_ExecCmd is given the script
// itself as the program.
void WriteScript(const std::string& path, const std::string& body) {
    testcommon::WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

// Runs `fn` with stdout captured and returns what it printed.
template <typename Fn>
std::string Console(Fn fn, int* result) {
    testing::internal::CaptureStdout();
    *result = fn();
    return testing::internal::GetCapturedStdout();
}

TEST(SystemRunner, ReportsExitCodeSignalAndMissingCommand) {
    // 255 must stay apart from -1, which stands for a death by signal; 127 is the shell's own
    // answer for an unknown command.
    struct Case {
        const char* line;
        int expected;
    } cases[] = {
        {"true", 0},
        {"false; exit 3", 3},
        {"exit 255", 255},
        {"kill -9 $$", -1},
        {"no_such_command_here 2>/dev/null", 127},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UPDATE_System(c.line), c.expected) << c.line;
    }
}

TEST(ExecCmdRunner, LineLengthLimit) {
    // /bin/true has 9 characters, so 502 blanks fill the line to 511, the longest accepted. Blanks
    // add no words that could hit another limit.
    std::string ok = "/bin/true" + std::string(511 - 9, ' ');
    std::string tooLong = ok + " ";
    int result = 0;
    EXPECT_EQ(Console([&] { return UPDATE_ExecCmd(ok.c_str()); }, &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Console([&] { return UPDATE_ExecCmd(tooLong.c_str()); }, &result),
              "Invalid argument: cmd len 512\n");
    EXPECT_EQ(result, -1);
}

TEST(ExecCmdRunner, WordCountAndWordLengthLimits) {
    std::string thirty = "/bin/true";
    // One program and 29 arguments make 30 words. The message counts words from 0, so the refused
    // 31st is arg num 30, and the third word in the last case is arg num 2.
    for (int i = 1; i < 30; ++i) {
        thirty += " a";
    }
    struct Case {
        std::string line;
        int expected;
        std::string message;
    } cases[] = {
        {thirty, 0, ""},
        {thirty + " abcd", -1, "Invalid argument: arg num 30 arg len 4\n"},
        {"/bin/true " + std::string(63, 'w'), 0, ""},
        {"/bin/true x " + std::string(64, 'w'), -1, "Invalid argument: arg num 2 arg len 64\n"},
    };
    for (const Case& c : cases) {
        int result = 0;
        EXPECT_EQ(Console([&] { return UPDATE_ExecCmd(c.line.c_str()); }, &result), c.message);
        EXPECT_EQ(result, c.expected) << c.line;
    }
}

TEST(ExecCmdRunner, BlanksAndTabsNeverMakeEmptyWords) {
    WriteScript("/tmp/argc.sh", "echo \"$#:$1:$2:$3\" > /tmp/argc.out\n");
    EXPECT_EQ(UPDATE_ExecCmd("  /tmp/argc.sh \t a  b\t\tc  \t"), 0);
    EXPECT_EQ(ReadFile("/tmp/argc.out"), "3:a:b:c\n");
}

TEST(ExecCmdRunner, PassesExitStatusAndReportsAMissingProgram) {
    WriteScript("/tmp/exit7.sh", "exit 7\n");
    EXPECT_EQ(UPDATE_ExecCmd("/tmp/exit7.sh"), 7);
    int result = 0;
    std::string out = Console([] { return UPDATE_ExecCmd("/no/such/program arg"); }, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, "Failed to exe cmd No such file or directory\n");
    // The path is not searched for in PATH.
    EXPECT_EQ(UPDATE_ExecCmd("true"), 1);
}

TEST(ExecArgvRunner, SignalEndsWithMinusOneAndAMessage) {
    const char* argv[] = {"/bin/sh", "-c", "kill -KILL $$", nullptr};
    int result = 0;
    std::string out = Console([&] { return UPDATE_ExecArgv(const_cast<char**>(argv)); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(out.find(" killed by signal 9\n"), std::string::npos) << out;
}

TEST(ExecArgvRunner, StoppedAndContinuedChildIsWaitedForToTheEnd) {
    // Inside the parentheses $$ is still the outer shell's process ID, so the background part
    // wakes the stopped shell after a second. A wait that ended at the stop would miss exit status
    // 4.
    const char* argv[] = {"/bin/sh", "-c",
                          "(sleep 1; kill -CONT $$) & kill -STOP $$; sleep 1; exit 4", nullptr};
    int result = 0;
    std::string out = Console([&] { return UPDATE_ExecArgv(const_cast<char**>(argv)); }, &result);
    EXPECT_EQ(result, 4);
    EXPECT_NE(out.find(" stopped by signal 19\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" continued by signal\n"), std::string::npos) << out;
    EXPECT_LT(out.find("stopped"), out.find("continued"));
}

TEST(ShellQuote, EveryValueReachesTheProgramAsOneUnchangedWord) {
    const char* values[] = {"plain",          "with blank",  "it's", "$(touch /tmp/pwned)",
                            "`id`;rm -rf /x", "\"dq\" \\ *", "",     "a\nb",
                            "--help",         "'''"};
    for (const char* value : values) {
        // A value split in two would make printf repeat its format, and an empty one that vanished
        // would give end| instead of |end.
        std::string cmd = "printf '%s|%s' " + UPDATE_ShellQuote(value) + " end > /tmp/quoted";
        ASSERT_EQ(UPDATE_System(cmd.c_str()), 0) << value;
        EXPECT_EQ(ReadFile("/tmp/quoted"), std::string(value) + "|end") << value;
    }
    struct stat st;
    EXPECT_NE(stat("/tmp/pwned", &st), 0);
}

TEST(StopServices, StopsBoardAgentAndServicesEachTime) {
    // The flag is already 1 at the second call, yet that call must send the commands again.
    ServicesStopped = 0;
    std::remove("/.sim/calls.log");
    UPDATE_StopServices();
    EXPECT_EQ(ServicesStopped, 1);
    UPDATE_StopServices();
    std::string calls = ReadFile("/.sim/calls.log");
    size_t first = calls.find("mt boardagent set smart stop");
    ASSERT_NE(first, std::string::npos) << calls;
    EXPECT_NE(calls.find("mt boardagent set smart stop", first + 1), std::string::npos) << calls;
}

}  // namespace
