#include "support/section_lock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A plain counter changed only under the lock ends with every thread's increments (and runs
// clean under ThreadSanitizer).
TEST(SectionLock, SerialisesTheThreadsThatEnterIt) {
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    SectionLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) {
                if (i % 2 == 0) {
                    lock.enter();
                    ++counter;
                    lock.leave();
                } else {
                    SectionGuard guard(lock);
                    ++counter;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, long{kThreads} * kIncrements);
}

}  // namespace
