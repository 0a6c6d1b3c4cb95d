// The bound instance's lifecycle through the loaded plug-in: it follows the texture's renders
// and frames, and is ended and deleted once, whatever the state of its binding.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/bitmap/bitmap_host_fixture.h"

namespace bitmap_test {
namespace {

TEST_F(TexCustomBitmapHost, InstanceFollowsTheTexturesFramesAndIsDeletedOnce) {
    beginRender();
    colorAt(&wood, {0.5f, 0.5f, 0.0f});
    ASSERT_EQ(bitmapClass.createdCount(), 1);

    // The texture's own frame begin looks up its generator; the instance's comes after.
    log.clear();
    plugin->frameEnd(&renderer);
    plugin->frameBegin(&renderer);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"bitmap1 frameEnd", "uvwgen lookup",
                                                      "bitmap1 frameBegin"}));

    // The texture's own render end gives the noise service back before the instance ends.
    log.clear();
    endRender();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"bitmap1 frameEnd", "renderer detach",
                                                      "bitmap1 renderEnd", "bitmap1 deleted"}));
    EXPECT_EQ(bitmapClass.deletedCount(), 1);

    plugin->renderEnd(&renderer);
    plugin->frameBegin(&renderer);
    plugin->frameEnd(&renderer);
    EXPECT_EQ(bitmapClass.deletedCount(), 1);
    EXPECT_EQ(eventsOf(log, 1), (std::vector<std::string>{"frameEnd", "renderEnd", "deleted"}));

    // A render without any query has nothing to delete.
    beginRender();
    endRender();
    EXPECT_EQ(bitmapClass.createdCount(), 1);
    EXPECT_EQ(bitmapClass.deletedCount(), 1);
}

TEST_F(TexCustomBitmapHost, InstanceBoundOutsideARenderIsReleasedByTheNextRenderBegin) {
    // A query after render end binds as any first query does; the render begin that follows
    // finds that instance still held and must end and delete it rather than drop it.
    beginRender();
    endRender();
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.5f, 0.5f, 0.0f}), bitmapAt(0.5f, 0.5f)));
    ASSERT_EQ(bitmapClass.createdCount(), 1);
    plugin->renderBegin(&renderer);
    EXPECT_EQ(bitmapClass.deletedCount(), 1);
    EXPECT_EQ(eventsOf(log, 1), (std::vector<std::string>{"created", "renderBegin", "frameBegin",
                                                          "renderEnd", "deleted"}));
    EXPECT_EQ(instance(1)->endedWith, &renderer) << "the renderer it began with is rendering";

    // The render binds an instance of its own.
    plugin->frameBegin(&renderer);
    rendering = true;
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.25f, 0.5f, 0.0f}), bitmapAt(0.25f, 0.5f)));
    EXPECT_EQ(bitmapClass.createdCount(), 2);
}

// A texture deleted in any state of its binding: whatever it still holds is ended once and
// deleted once, through the instance's own descriptor.
TEST_F(TexCustomBitmapHost, DeletionReleasesAStillBoundInstanceInEveryState) {
    struct Case {
        const char* name;
        std::function<void()> steps;
    } cases[] = {
        {"bound during a render without render end",
         [this] {
             beginRender();
             colorAt(&wood, {0.5f, 0.5f, 0.0f});
         }},
        {"render, render end, one query",
         [this] {
             beginRender();
             colorAt(&wood, {0.5f, 0.5f, 0.0f});
             endRender();
             colorAt(&wood, {0.5f, 0.5f, 0.0f});
         }},
        {"one query before any render",
         [this] {
             colorAt(&wood, {0.5f, 0.5f, 0.0f});
         }},
        {"render begun twice, bound in each",
         [this] {
             beginRender();
             colorAt(&wood, {0.5f, 0.5f, 0.0f});
             beginRender();
             colorAt(&wood, {0.5f, 0.5f, 0.0f});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.steps();
        const int made = bitmapClass.createdCount();
        ASSERT_GE(made, 1);
        texture.reset();
        rendering = false;
        EXPECT_EQ(bitmapClass.aliveCount(), 0);
        EXPECT_EQ(bitmapClass.deletedCount(), made);
        for (BitmapBufferInstance* each : bitmapClass.created()) EXPECT_EQ(each->renderEnds, 1);
        EXPECT_EQ(bitmapClass.doubleDeletions(), 0);
        EXPECT_EQ(bitmapClass.usesAfterDeletion(), 0);
        EXPECT_EQ(renderer.publishedNoise(), nullptr);
    }
}

// Which renderer a stale instance's render end gets: the one it began with while that one is
// known to be there (the texture renders on it, or the releasing call names it), else none.
TEST_F(TexCustomBitmapHost, StaleInstanceEndsWithTheRendererItBeganWithOrNone) {
    TestRenderer other{kThreads, &bitmapClass, &log};

    // Bound in a render on renderer; a second render begin on other without render end.
    beginRender();
    colorAt(&wood, {0.5f, 0.5f, 0.0f});
    plugin->renderBegin(&other);
    ASSERT_EQ(bitmapClass.deletedCount(), 1);
    EXPECT_EQ(instance(1)->endedWith, &renderer);

    // Bound in the render on other, ended by a render end that names renderer.
    plugin->frameBegin(&other);
    TestShadingContext sc(&other, &wood, {0.5f, 0.5f, 0.0f});
    tex->evalColor(sc);
    plugin->renderEnd(&renderer);
    ASSERT_EQ(bitmapClass.deletedCount(), 2);
    EXPECT_EQ(instance(2)->begunWith, &other);
    EXPECT_EQ(instance(2)->endedWith, &other);

    // Bound by a query outside a render whose context names renderer, released by a render
    // begin on other: nothing says renderer is still there.
    colorAt(&wood, {0.5f, 0.5f, 0.0f});
    plugin->renderBegin(&other);
    ASSERT_EQ(bitmapClass.deletedCount(), 3);
    EXPECT_EQ(instance(3)->begunWith, &renderer);
    EXPECT_EQ(instance(3)->endedWith, nullptr);
    plugin->renderEnd(&other);
    EXPECT_EQ(other.publishedNoise(), nullptr);
    EXPECT_EQ(renderer.publishedNoise(), nullptr);
}

TEST_F(TexCustomBitmapHost, FullRenderLifecycle) {
    constexpr int kFrames = 3;
    constexpr int kQueries = 40;
    const Vector duvw{0.01f, 0.01f, 0.0f};
    plugin->renderBegin(&renderer);
    std::atomic<int> wrong{0};
    for (int frame = 0; frame < kFrames; ++frame) {
        plugin->frameBegin(&renderer);
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t, frame] {
                for (int q = 0; q < kQueries; ++q) {
                    const float u = 0.0078125f * static_cast<float>(q + t);
                    TestShadingContext sc(&renderer, &wood, {u, 0.25f, 0.0f}, duvw);
                    sc.flags = 0;  // through the result cache, as a renderer asks
                    sc.thread = t;
                    sc.index = q % 4;
                    sc.tag = static_cast<std::uint32_t>(1 + (frame * kThreads + t) * kQueries + q);
                    sc.filtering = q % 2;
                    if (!sameColor(tex->evalColor(sc), bitmapAt(u, 0.25f))) ++wrong;
                    if (q % 8 == 0) tex->evalGradient(sc);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        plugin->frameEnd(&renderer);
    }
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_EQ(bitmapClass.createdCount(), 1);
    EXPECT_EQ(instance(1)->file(), "c:/temp/wood.png");
    plugin->renderEnd(&renderer);
    EXPECT_EQ(
        eventsOf(log, 1),
        (std::vector<std::string>{"created", "renderBegin", "frameBegin", "frameEnd", "frameBegin",
                                  "frameEnd", "frameBegin", "frameEnd", "renderEnd", "deleted"}));

    // A second render of the same texture, then its deletion by the host.
    TestAttributeSource stone{"stone.png"};
    beginRender();
    EXPECT_TRUE(sameColor(colorAt(&stone, {0.5f, 0.5f, 0.0f}), bitmapAt(0.5f, 0.5f)));
    ASSERT_EQ(bitmapClass.createdCount(), 2);
    EXPECT_EQ(instance(2)->file(), "c:/temp/stone.png");
    endRender();
    texture.reset();
    EXPECT_EQ(bitmapClass.deletedCount(), 2);
}

}  // namespace
}  // namespace bitmap_test
