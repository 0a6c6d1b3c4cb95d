// The session's bitmap store: each file read once however many threads ask for it at once, and
// a file being read holding up only the threads that want that file.
#include "render/images/image_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "render/engine/message_log.h"
#include "tests/render/fixtures.h"

namespace {

using refhost::ImageStore;
using refhost::MipImage;

TEST(ImageStore, ThreadsAskingAtOnceShareOneReadOfEachFile) {
    ImageStore store;
    refhost::MessageLog log{nullptr};
    const std::string names[] = {"pattern.png", "alpha.png", "float.exr", "missing.png"};
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<const MipImage>> got(kThreads * 4);
    const auto slot = [](int thread, int file) {
        return static_cast<std::size_t>(thread) * 4 + static_cast<std::size_t>(file);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                const std::string& name = names[(i + t) % 4];
                got[slot(t, (i + t) % 4)] =
                    store.acquire(fixtures::bitmapFolder() + "/" + name, name, &log, 2);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        for (int t = 1; t < kThreads; ++t) {
            EXPECT_EQ(got[slot(t, i)], got[slot(0, i)]) << names[i] << " at thread " << t;
        }
        EXPECT_EQ(got[slot(0, i)] == nullptr, i == 3) << names[i];
    }
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("cannot read \"missing.png\""), std::string::npos);
}

TEST(ImageStore, AFileBeingReadHoldsUpNoOtherFile) {
    // A read of slow.png that waits until the test lets it go stands for a file that takes long
    // to read.
    const std::string slow = fixtures::scratch("store") + "/slow.png";
    std::promise<void> letGo;
    const std::shared_future<void> released = letGo.get_future().share();
    ImageStore store([slow, released](const std::string& path, const std::string& space,
                                      std::string* error, std::string* note,
                                      const refhost::LoadOptions& options) {
        if (path == slow) released.wait();
        return MipImage::read(path, space, error, note, options);
    });
    auto waiting =
        std::async(std::launch::async, [&] { return store.acquire(slow, "slow.png", nullptr); });
    // Give the read time to begin and wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto other = std::async(std::launch::async, [&] {
        return store.acquire(fixtures::bitmapFolder() + "/pattern.png", "pattern.png", nullptr);
    });
    const bool otherDone = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(otherDone) << "pattern.png waited for slow.png";
    EXPECT_NE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    letGo.set_value();
    EXPECT_FALSE(waiting.get());  // there is no such file
    if (otherDone) {
        EXPECT_TRUE(other.get());
    }
}

}  // namespace
