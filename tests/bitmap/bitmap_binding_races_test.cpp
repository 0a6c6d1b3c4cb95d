// Render threads racing to a texture's first query through the loaded plug-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/bitmap/bitmap_host_fixture.h"

namespace bitmap_test {
namespace {

// Starts the threads' first queries as close together as the scheduler allows.
class StartLine {
public:
    explicit StartLine(int runners) : waiting(runners) {}
    void arriveAndWait() {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> waiting;
};

TEST_F(TexCustomBitmapHost, ThreadsRacingToTheFirstQueryMakeExactlyOneInstance) {
    constexpr int kRepetitions = 100;
    for (int rep = 0; rep < kRepetitions; ++rep) {
        beginRender();
        StartLine start(kThreads);
        std::vector<AColor> results(kThreads);
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const float u = 0.0625f * static_cast<float>(t + 1);
                TestShadingContext sc(&renderer, &wood, {u, 0.5f, 0.0f}, {0.01f, 0.01f, 0.0f});
                sc.thread = t;
                sc.filtering = t % 2;
                start.arriveAndWait();
                results[t] = tex->evalColor(sc);
            });
        }
        for (std::thread& thread : threads) thread.join();
        endRender();

        ASSERT_EQ(bitmapClass.createdCount(), rep + 1) << "repetition " << rep;
        ASSERT_EQ(bitmapClass.deletedCount(), rep + 1) << "repetition " << rep;
        ASSERT_EQ(wood.stringAsks.load(), rep + 1) << "repetition " << rep;
        // Every thread, also those that found the binding made, sampled the bound bitmap.
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_TRUE(sameColor(results[t], bitmapAt(0.0625f * static_cast<float>(t + 1), 0.5f)))
                << "repetition " << rep << ", thread " << t;
        }
    }
}

}  // namespace
}  // namespace bitmap_test
