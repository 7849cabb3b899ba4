#include "orchestration/watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "orchestration/status_files.h"
#include "orchestration/update_status.h"
#include "orchestration/worker.h"

namespace {

// The worker as the watch sees it: what UpdateStatus holds at each poll. The pause
// between polls steps this script instead of sleeping.
std::function<void(int poll)> g_script;
int g_polls = 0;

void ScriptedPause() {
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
    UPDATE_SetWatchPause(ScriptedPause);
    testing::internal::CaptureStdout();
    int result = UPDATE_Watch();
    testing::internal::GetCapturedStdout();
    UPDATE_SetWatchPause(nullptr);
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
