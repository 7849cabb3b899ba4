#include "orchestration/watch.h"
#include "apply/launch_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "orchestration/status_files.h"
#include "orchestration/update_status.h"
#include "orchestration/worker.h"
#include "support/test_pause.h"

namespace {

// The worker as the watch sees it: what UpdateStatus holds at each poll. The pause
// between polls steps this script instead of sleeping.
std::function<void(int poll)> g_script;
int g_polls = 0;

void ScriptedPause(UPDATE_PAUSE_E kind, unsigned seconds) {
    EXPECT_EQ(kind, UPDATE_PAUSE_E::WatchPoll);
    EXPECT_EQ(seconds, 1u);
    ++g_polls;
    g_script(g_polls);
}

struct WatchRun {
    int result;
    int polls;  // pauses taken before the wait ended
};

WatchRun Watch(std::function<void(int)> script) {
    status_files::Reset();
    g_script = std::move(script);
    g_polls = 0;
    UPDATE_SetTestPause(ScriptedPause);
    testing::internal::CaptureStdout();
    int result = UPDATE_Watch();
    testing::internal::GetCapturedStdout();
    UPDATE_SetTestPause(nullptr);
    return {result, g_polls};
}

TEST(Watch, EndsOnTheWorkersOutcome) {
    struct Case {
        const char* name;
        std::function<void(int)> script;
        WatchRun expected;
    } cases[] = {
        {"Error", [](int p) { UpdateStatus.Error = p == 3 ? -7 : 0; }, {-7, 3}},
        {"Hundred", [](int p) { UpdateStatus.Progress = p >= 5 ? 100 : p; }, {0, 5}},
        {"CheckDone", [](int p) { UpdateStatus.Done = p == 2; }, {0, 2}},
        {"ErrorWinsOverDone",
         [](int) {
             UpdateStatus.Done = 1;
             UpdateStatus.Error = -4;
         },
         {-4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchRun run = Watch(c.script);
        EXPECT_EQ(run.result, c.expected.result);
        EXPECT_EQ(run.polls, c.expected.polls);
    }
}

TEST(Watch, GivesUpAfter601PollsWithoutANewHighestValue) {
    struct Case {
        const char* name;
        std::function<void(int)> script;
        int polls;
    } cases[] = {
        {"NoProgressAtAll", [](int) {}, 601},
        // Falling back (the download phase, then a lower step value) does not reset.
        // (Values set in the pause after poll p are seen by poll p + 1.)
        {"FallsBack", [](int p) { UpdateStatus.Progress = p == 1 ? 50 : 20; }, 2 + 601},
        {"SameValueAgain", [](int) { UpdateStatus.Progress = 10; }, 2 + 601},
        // A new highest value at the 600th stalled poll starts the count again.
        {"LateProgress", [](int p) { UpdateStatus.Progress = p >= 600 ? 30 : 0; }, 601 + 601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchRun run = Watch(c.script);
        EXPECT_EQ(run.result, -5);
        EXPECT_EQ(run.polls, c.polls);
    }
}

TEST(Watch, DoesNotCountPollsWhileARelaunchedToolRuns) {
    // The relaunched tool runs far past the stall limit, then the worker finishes.
    WatchRun finished = Watch([](int p) {
        UPDATE_SetRelaunchWait(p < 5000);
        if (p == 5001) {
            UpdateStatus.Progress = 100;
        }
    });
    EXPECT_EQ(finished.result, 0);
    EXPECT_EQ(finished.polls, 5001);
    // Once the wait is over the count starts again.
    WatchRun stalled = Watch([](int p) { UPDATE_SetRelaunchWait(p < 3000); });
    EXPECT_EQ(stalled.result, -5);
    EXPECT_EQ(stalled.polls, 3000 + 601);
}

// What ends the watch's wait between two polls: the deadline is an hour away, so a
// missing wake-up hangs the case until its time-out.
TEST(Watch, PublicationsAndTheWorkersEndWakeTheWait) {
    const auto hour = std::chrono::steady_clock::now() + std::chrono::hours(1);
    uint64_t seen = UPDATE_StatusSignals();
    std::thread publisher([] { UPDATE_SetStatus(0, 40, 0); });
    EXPECT_TRUE(UPDATE_AwaitStatus(seen, hour));
    publisher.join();

    seen = UPDATE_StatusSignals();
    ASSERT_EQ(UPDATE_StartThread([](void*) -> void* { return nullptr; }, nullptr), 0);
    EXPECT_TRUE(UPDATE_AwaitStatus(seen, hour));
    UPDATE_WaitWorker();

    // Nothing new: the wait lasts until its deadline.
    seen = UPDATE_StatusSignals();
    EXPECT_FALSE(UPDATE_AwaitStatus(seen, std::chrono::steady_clock::now()));
}

TEST(Worker, RunsDetachedAndIsWaitedFor) {
    static std::atomic<bool> release{false};
    static std::atomic<bool> ran{false};
    auto routine = [](void* arg) -> void* {
        while (!release.load()) {
            std::this_thread::yield();
        }
        ran = arg != nullptr;
        return nullptr;
    };
    int token = 0;
    ASSERT_EQ(UPDATE_StartThread(routine, &token), 0);
    EXPECT_TRUE(UPDATE_WorkerRunning());
    release = true;
    UPDATE_WaitWorker();
    EXPECT_FALSE(UPDATE_WorkerRunning());
    EXPECT_TRUE(ran.load());
}

}  // namespace
