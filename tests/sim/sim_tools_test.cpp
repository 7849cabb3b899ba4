// The recorder's simulated programs: strict argument checking, the call log and the
// fail control that tests use to make a program fail.
#include <sys/stat.h>
#include <unistd.h>

#include "sim_test_support.h"

namespace {

using sim_test_support::SimTool;
using testcommon::RunProgram;

// Starts each test without a call log and without fail files. Both live under /.sim, outside the
// scratch directory, so they would otherwise carry over from one test to the next and upset the
// log comparisons and the expected statuses.
class SimTools : public sim_test_support::RecorderTest {
  protected:
    void SetUp() override {
        sim_test_support::RecorderTest::SetUp();
        ::unlink("/.sim/calls.log");
        for (const char* tool : {"mt", "flash_tool", "nandwrite"}) {
            ::unlink((std::string("/.sim/fail/") + tool).c_str());
        }
    }
    static std::string calls() {
        std::vector<unsigned char> bytes = testcommon::ReadBytes("/.sim/calls.log");
        return std::string(bytes.begin(), bytes.end());
    }
};

// Status 2 is kept for a refused command line; a well-formed call that cannot be carried out gives
// 1, as the writer tests check.
TEST_F(SimTools, RefuseWrongArgumentsWithStatus2) {
    struct Case {
        const char* tool;
        std::vector<std::string> args;
    };
    // The words are checked for order and form as well as number. nandwrite wants -g before -l and
    // refuses "ten" as a number, ubiupdatevol wants --skip before -s, mmcwrite refuses a plain 0
    // where 0x0 is meant, and mkfs.ext4 wants the device before -F.
    const Case cases[] = {
        {"nandwrite", {}},
        {"nandwrite", {"-p", "/dev/mtd4", "-g", "0", "-l", "10"}},
        {"nandwrite", {"-x", "/dev/mtd4", "-g", "0", "-l", "10", "-m", "f"}},
        {"nandwrite", {"-p", "/dev/mtd4", "-l", "10", "-g", "0", "-m", "f"}},
        {"nandwrite", {"-p", "/dev/mtd4", "-g", "ten", "-l", "10", "-m", "f"}},
        {"nandwrite_mboot", {"-g", "0", "-l", "10"}},
        {"nandwrite_mboot", {"-l", "10", "-g", "0", "-m", "f"}},
        {"ubiupdatevol", {"/dev/ubi0_0", "-s", "10", "--skip", "0", "f"}},
        {"ubiupdatevol", {"--skip", "0", "-s", "10", "f"}},
        {"mmcwrite", {"f", "0x0", "0x10", "0x0"}},
        {"mmcwrite", {"f", "0", "0x10", "0x0", "0x100"}},
        {"mmcwrite", {"f", "fat", "0x0", "0x10", "0x0", "0x100"}},
        {"mkfs.ext4", {"/dev/mmcblk0p3"}},
        {"mkfs.ext4", {"-F", "/dev/mmcblk0p3"}},
        {"flash_tool", {"r", "/tmp/logo.gz"}},
        {"flash_tool", {"w"}},
        {"loadtools", {"/tmp/manuinfo.txt", "manuinfo"}},
        {"loadtools", {"ManuInfo", "/tmp/manuinfo.txt", "x"}},
        {"mt", {"boardagent", "set", "smart"}},
        {"mt", {"boardagent", "set", "smart", "start"}},
    };
    for (const Case& c : cases) {
        sim_test_support::ProgramResult r = RunProgram(SimTool(c.tool), c.args);
        EXPECT_EQ(r.status, 2) << c.tool << " " << testing::PrintToString(c.args);
        // rfind from position 0 can only match at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(r.err.rfind(std::string(c.tool) + ": usage: ", 0), 0u) << r.err;
    }
    // Refused calls are recorded too: a test sees what the tool tried.
    std::string log = calls();
    // Each call adds one line to the log that SetUp removed, and no argument holds a line end, so
    // the newlines count the calls.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(std::size(cases)));
}

TEST_F(SimTools, CallLogHoldsShellQuotedWords) {
    // The name holds both a space and a single quote, the two characters that are hard to write
    // back as one shell word.
    std::string file = dir + "/it's here.gz";
    testcommon::WriteFile(file, std::string("logo"));
    ASSERT_EQ(RunProgram(SimTool("mt"), {"boardagent", "set", "smart", "stop"}).status, 0);
    ASSERT_EQ(RunProgram(SimTool("flash_tool"), {"w", file}).status, 0);
    // A refused call, used here because its words need quoting: one is empty, one has a dollar
    // sign, one a space.
    ASSERT_EQ(RunProgram(SimTool("mt"), {"boardagent", "", "$x", "a b"}).status, 2);
    // Plain words stay bare. A quote inside a quoted word closes the quoting, stands escaped and
    // opens it again, so it's becomes it'\''s; the empty word shows as '' and is not lost.
    EXPECT_EQ(calls(),
              "mt boardagent set smart stop\n"
              "flash_tool w '" +
                  dir +
                  "/it'\\''s here.gz'\n"
                  "mt boardagent '' '$x' 'a b'\n");
}

// Each case runs the same valid mt command once per entry in statuses. With "status=3 count=2" the
// runs give 3, 3 and then 0, and the control file is gone at the end; without a count, or with
// count=0, the failure has no limit and the file stays.
TEST_F(SimTools, FailControl) {
    struct Case {
        const char* what;
        const char* control;  // nullptr: no fail file
        std::vector<int> statuses;
        bool file_left;
    };
    const Case cases[] = {
        {"no control", nullptr, {0, 0}, false},
        {"count 2", "status=3 count=2\n", {3, 3, 0}, false},
        {"count 0 fails always", "status=7 count=0", {7, 7, 7}, true},
        {"status alone fails always", "status=4", {4, 4}, true},
        {"empty file fails with 1", "", {1, 1}, true},
    };
    // The control file carries the name of the tool it makes fail, so other tools are not
    // affected.
    const std::string fail_file = "/.sim/fail/mt";
    ::mkdir("/.sim/fail", 0755);
    for (const Case& c : cases) {
        ::unlink(fail_file.c_str());
        if (c.control != nullptr) {
            testcommon::WriteFile(fail_file, std::string(c.control));
        }
        std::vector<int> statuses;
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            statuses.push_back(
                RunProgram(SimTool("mt"), {"boardagent", "set", "smart", "stop"}).status);
        }
        EXPECT_EQ(statuses, c.statuses) << c.what;
        // With no control the file was never made, so false holds there too.
        EXPECT_EQ(::access(fail_file.c_str(), F_OK) == 0, c.file_left) << c.what;
    }
    ::unlink(fail_file.c_str());
    // A failing program does nothing but record the call: not even argument checks.
    testcommon::WriteFile("/.sim/fail/flash_tool", std::string("status=9 count=1"));
    // The same bad argument gives 9 while the control is in force and 2 once its single count is
    // used up, which shows that the control is looked at before the arguments.
    EXPECT_EQ(RunProgram(SimTool("flash_tool"), {"bogus"}).status, 9);
    EXPECT_EQ(RunProgram(SimTool("flash_tool"), {"bogus"}).status, 2);
}

TEST_F(SimTools, DecrementedCountIsWrittenBack) {
    ::mkdir("/.sim/fail", 0755);
    testcommon::WriteFile("/.sim/fail/mt", std::string("status=5 count=3"));
    EXPECT_EQ(RunProgram(SimTool("mt"), {"boardagent", "set", "smart", "stop"}).status, 5);
    std::vector<unsigned char> left = testcommon::ReadBytes("/.sim/fail/mt");
    // One failing run takes the count from 3 to 2. The file was written without a line end and
    // comes back with one, so the tool writes its own form of the text.
    EXPECT_EQ(std::string(left.begin(), left.end()), "status=5 count=2\n");
    ::unlink("/.sim/fail/mt");
}

}  // namespace
