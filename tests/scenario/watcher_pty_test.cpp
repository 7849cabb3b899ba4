// The progress watcher on a terminal: the bar from the progress file, and beside it what
// the status file says of the step being written.
#include <gtest/gtest.h>

#include <string>

#include "scenario/pty_run.h"
#include "scenario/recorder_fixture.h"

namespace {

// The tool's publications as the watcher meets them: the program step a quarter done,
// then three quarters (the progress value unchanged), then a failure with its cause.
constexpr const char* kPublications =
    "doc() { printf '{\"state\":\"%s\",\"progress\":%s,\"image\":\"program\","
    "\"device\":\"/dev/mtd5\",\"phase\":\"writing\",\"bytes_done\":%s,\"bytes_total\":400,"
    "\"attempt\":1,\"message\":\"%s\"}\\n' \"$@\" >/tmp/s.new; mv /tmp/s.new "
    "/tmp/update_status.json; }\n"
    "rate() { printf %s \"$1\" >/tmp/r.new; mv /tmp/r.new /tmp/update_rate.log; }\n"
    "rate 60; doc writing 60 100 ''\n"
    "update_progress -i 0.05 $MODE & watcher=$!\n"
    "sleep 0.6; doc writing 60 300 ''\n"
    "sleep 0.6; doc failed 101 300 'read-back of /dev/mtd5: differs'; rate 101\n"
    "wait $watcher\n";

const std::string kBar60 = "[########################................]  60%";

TEST(WatcherOnTerminal, BarCarriesTheStepAndRedrawsAsTheStepGoesOn) {
    Recorder rec;
    PtyRun run = RunOnTerminal(rec, {"/bin/sh", "-c", std::string("MODE=\n") + kPublications});
    EXPECT_EQ(run.status, 1) << run.screen;
    EXPECT_NE(run.screen.find("\r" + kBar60 + " program /dev/mtd5 writing  25%"), std::string::npos)
        << run.screen;
    EXPECT_NE(run.screen.find("\r" + kBar60 + " program /dev/mtd5 writing  75%"), std::string::npos)
        << run.screen;
    EXPECT_NE(run.screen.find("\r\nupdate failed: read-back of /dev/mtd5: differs\r\n"),
              std::string::npos)
        << run.screen;
}

// For scripts: one line per progress value, the step as it stood when the value came.
TEST(WatcherOnTerminal, LineModeWritesOneLinePerValue) {
    Recorder rec;
    PtyRun run = RunOnTerminal(rec, {"/bin/sh", "-c", std::string("MODE=-n\n") + kPublications});
    EXPECT_EQ(run.status, 1) << run.screen;
    EXPECT_EQ(run.screen, "progress " + kBar60 + " program /dev/mtd5 writing  25%\r\n" +
                              "\r\nupdate failed: read-back of /dev/mtd5: differs\r\n");
}

}  // namespace
