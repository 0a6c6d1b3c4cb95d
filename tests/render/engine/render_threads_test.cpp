// The render threads handing out jobs: every thread runs each job once, whether the job comes
// while the threads still look for one or after they went to sleep, and wait answers only once
// every thread is done.
#include "render/engine/render_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Runs jobs on threads with the given pause before each start, and checks that every thread
// index ran exactly once per job and that the job's work was all visible after wait.
void runJobs(int threadCount, int jobs, milliseconds pause) {
    refhost::RenderThreads threads(threadCount);
    ASSERT_EQ(threads.count(), threadCount);
    std::vector<int> runs(static_cast<std::size_t>(threadCount), 0);
    for (int j = 0; j < jobs; ++j) {
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        const std::function<void(int)> job = [&runs](int t) {
            ++runs[static_cast<std::size_t>(t)];
        };
        threads.start(job);
        threads.wait();
        for (int t = 0; t < threadCount; ++t) {
            ASSERT_EQ(runs[static_cast<std::size_t>(t)], j + 1) << "thread " << t << " job " << j;
        }
    }
}

TEST(RenderThreads, RunEveryJobOnceOnEveryThread) {
    const struct {
        int threads;
        int jobs;
        milliseconds pause;  // before each start: 0 catches the threads still looking for it
    } cases[] = {
        {1, 200, milliseconds(0)}, {8, 500, milliseconds(0)}, {8, 4, milliseconds(30)},
        {3, 6, milliseconds(7)},   {16, 3, milliseconds(30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.jobs << " jobs, "
                                        << c.pause.count() << " ms apart");
        runJobs(c.threads, c.jobs, c.pause);
    }
}

TEST(RenderThreads, WaitAnswersOnlyOnceEveryThreadIsDone) {
    refhost::RenderThreads threads(4);
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    const std::function<void(int)> job = [&](int t) {
        if (t == 2) {
            while (!release.load()) std::this_thread::sleep_for(milliseconds(1));
        }
        finished.fetch_add(1);
    };
    threads.start(job);
    EXPECT_FALSE(threads.wait(milliseconds(50)));
    EXPECT_EQ(finished.load(), 3);
    release.store(true);
    EXPECT_TRUE(threads.wait(milliseconds(10000)));
    EXPECT_EQ(finished.load(), 4);
}

TEST(RenderThreads, StopWhetherLookingForAJobOrAsleep) {
    for (const milliseconds idle : {milliseconds(0), milliseconds(30)}) {
        SCOPED_TRACE(testing::Message() << "idle " << idle.count() << " ms");
        std::atomic<int> calls{0};
        {
            refhost::RenderThreads threads(6);
            const std::function<void(int)> job = [&calls](int) { calls.fetch_add(1); };
            threads.start(job);
            threads.wait();
            std::this_thread::sleep_for(idle);
        }  // joins: a thread that missed the stop would hang here
        EXPECT_EQ(calls.load(), 6);
    }
}

}  // namespace
