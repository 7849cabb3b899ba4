// "update -fix 0|1" on a recorder: the slave boot command in its NVRAM, checked from
// the host.
#include <gtest/gtest.h>

#include <string>

#include "scenario/recorder_fixture.h"

namespace {

const std::string kNvramStore = std::string(BUILD_DIR) + "/sim-tools/nvramstore";

// The first ten characters are the probe command "sf probe 0", so substr(10) starts at ";sf read".
// The tests use that to put another first command in front.
const std::string kLayout0 =
    "sf probe 0;sf read 0x61000000 0x100000 0x300000;sf read 0x62000000 0x400000 "
    "0x200000;sf read 0x63000000 0x600000 0x100000;bootm 0x61000000 0x62000000 0x63000000";
// The two spaces after each load address are what the tool's rebuild leaves, and the comparison is
// exact, so they must stay.
const std::string kLayout1 =
    "sf probe 0;sf read 0x91000000  0x100000 0x300000;sf read 0x92000000  0x400000 "
    "0x200000;sf read 0x93000000  0x600000 0x100000;bootm 0x91000000 0x92000000 0x93000000";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The variable as the host reads it from the recorder's store; "(absent)" when missing.
std::string SlaveBootCmd(const Recorder& rec) {
    // A non-zero status of the host tool, for whatever cause, reads as "(absent)".
    RunResult r =
        testcommon::RunProgram({kNvramStore, rec.Dir() + "/dev/hal_nvram", "get", "slave_bootcmd"});
    return r.status == 0 ? r.out : "(absent)";
}

TEST(Fix, MovesTheSlaveBootCommandBetweenLayouts) {
    // A backslash and a quote in the first command survive the store and the rebuild.
    const std::string first = "echo 'slave;boot' a\\;b";
    // One recorder serves all three steps, so each step starts from what the one before it stored.
    Recorder rec({"--nvram", "slave_bootcmd=" + first + kLayout0.substr(10)});
    // The path is layout 0 to 1, then 1 again with nothing to do, then back to 0. An empty `after`
    // skips the exact comparison, and the checks behind the loop take its place.
    const struct {
        const char* mode;
        std::string before, after;
        const char* says;
    } steps[] = {
        {"1", first + kLayout0.substr(10), first + kLayout1.substr(10), "Fixed up Env&Value:::"},
        {"1", first + kLayout1.substr(10), first + kLayout1.substr(10), "nothing to fix up."},
        {"0", first + kLayout1.substr(10), "", "Fixed up Env&Value:::"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("-fix ") + s.mode);
        // ASSERT, because after a wrong starting value the later steps would say nothing.
        ASSERT_EQ(SlaveBootCmd(rec), s.before);
        RunResult r = rec.Run({"update", "-fix", s.mode});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, s.says)) << r.out;
        EXPECT_TRUE(Contains(r.out, "\nsuccess to update env\n")) << r.out;
        if (!s.after.empty()) {
            EXPECT_EQ(SlaveBootCmd(rec), s.after);
        }
    }
    // Each rewrite adds one space before the offset: one at first, two after "-fix 1", three here.
    // The command therefore does not return to its first spelling.
    EXPECT_TRUE(Contains(SlaveBootCmd(rec), ";sf read 0x61000000   0x100000 0x300000;"));
    EXPECT_TRUE(Contains(SlaveBootCmd(rec), ";bootm 0x61000000 0x62000000 0x63000000"));
    // A fix-up request neither relocates the tool nor opens the update log.
    EXPECT_FALSE(rec.Exists("/tmp/memupdate"));
    EXPECT_FALSE(rec.Exists("/var/log/update.log"));
}

// Each case gets a fresh recorder and compares the variable with its own earlier reading, so "no
// variable" must still read "(absent)" after the run.
TEST(Fix, FailuresKeepTheVariableAndEndNonZero) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        // The expected values are eight-bit exit statuses: a return of -2 shows as 254 and -1 as
        // 255.
        int status;
        const char* says;
    } cases[] = {
        {"driver refuses set",
         {"--nvram", "slave_bootcmd=" + kLayout0, "--nvram-fail", "set"},
         254,
         "err, ret -2"},
        {"driver refuses get",
         {"--nvram", "slave_bootcmd=" + kLayout0, "--nvram-fail", "get"},
         254,
         "faild to get etnv, name slave_bootcmd"},
        {"no variable", {}, 254, "faild to get etnv, name slave_bootcmd"},
        {"undecodable",
         {"--nvram", "slave_bootcmd=bootm 0x61000000 0x62000000"},
         255,
         "Failed to decode bootcmd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec(c.options);
        const std::string before = SlaveBootCmd(rec);
        RunResult r = rec.Run({"update", "-fix", "1"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(Contains(r.out, c.says)) << r.out;
        EXPECT_TRUE(Contains(r.out, "\nFailed to update main env\n")) << r.out;
        EXPECT_EQ(SlaveBootCmd(rec), before);
    }
}

}  // namespace
