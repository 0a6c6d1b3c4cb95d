// Binding a TexCustomBitmap to its "BitmapBuffer" through the loaded plug-in: one instance per
// render made at the first query, and what the texture samples when the binding cannot be made.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/bitmap/bitmap_host_fixture.h"

namespace bitmap_test {
namespace {

TEST_F(TexCustomBitmapHost, FirstQueryBindsOneInstanceForTheWholeRender) {
    beginRender();
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.25f, 0.5f, 0.0f}), bitmapAt(0.25f, 0.5f)));
    ASSERT_EQ(bitmapClass.createdCount(), 1);
    EXPECT_EQ(instance(1)->file(), "c:/temp/wood.png");
    EXPECT_EQ(eventsOf(log, 1), (std::vector<std::string>{"created", "renderBegin", "frameBegin"}));

    // A later point with another name samples the same bitmap; its attribute is not read.
    TestAttributeSource stone{"stone.png"};
    EXPECT_TRUE(sameColor(colorAt(&stone, {0.75f, 0.25f, 0.0f}), bitmapAt(0.75f, 0.25f)));
    for (int i = 0; i < 5; ++i) colorAt(&wood, {0.5f, 0.5f, 0.0f}, i % 2);
    EXPECT_EQ(bitmapClass.createdCount(), 1);
    EXPECT_EQ(instance(1)->lookups().size(), 7u);
    EXPECT_EQ(stone.stringAsks.load(), 0);
    EXPECT_EQ(wood.stringAsks.load(), 1);
    endRender();

    // Every render binds afresh, from its own first query.
    beginRender();
    EXPECT_TRUE(sameColor(colorAt(&stone, {0.75f, 0.25f, 0.0f}), bitmapAt(0.75f, 0.25f)));
    ASSERT_EQ(bitmapClass.createdCount(), 2);
    EXPECT_EQ(instance(2)->file(), "c:/temp/stone.png");
    EXPECT_EQ(stone.stringAsks.load(), 1);
    EXPECT_EQ(wood.stringAsks.load(), 1);
}

TEST_F(TexCustomBitmapHost, WithoutAttributeEverySampleIsRawZeroUntilTheNextRender) {
    // The colour stage still runs on the (0, 0, 0, 0) that the texture samples.
    const struct {
        int invert;
        AColor expected;
    } cases[] = {{0, kZero}, {1, kOne}};
    TestAttributeSource unnamed{nullptr};
    int renders = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("invert " + std::to_string(c.invert));
        ASSERT_TRUE(texture->params()->setInt("invert", c.invert));
        unnamed.stringAsks = 0;
        beginRender();
        for (int filtering : {0, 1}) {
            EXPECT_TRUE(sameColor(colorAt(&unnamed, {0.25f, 0.5f, 0.0f}, filtering), c.expected));
            // Not retried within the render, even for a point that has a name.
            EXPECT_TRUE(sameColor(colorAt(&wood, {0.75f, 0.5f, 0.0f}, filtering), c.expected));
        }
        EXPECT_EQ(bitmapClass.createdCount(), renders);
        EXPECT_EQ(unnamed.stringAsks.load(), 1);
        endRender();

        beginRender();
        colorAt(&wood, {0.25f, 0.5f, 0.0f});
        EXPECT_EQ(bitmapClass.createdCount(), ++renders);
        endRender();
    }
}

TEST_F(TexCustomBitmapHost, BindingThatStopsLeavesNoInstanceAndSamplesZero) {
    enum class Missing {
        AttributeSource,
        AttributeLookup,
        Renderer,
        RegistryAccess,
        Registry,
        BitmapClass,
        Instance
    };
    const struct {
        Missing missing;
        const char* name;
    } cases[] = {
        {Missing::AttributeSource, "no attribute source"},
        {Missing::AttributeLookup, "attribute source without a lookup"},
        {Missing::Renderer, "shading context without a renderer"},
        {Missing::RegistryAccess, "renderer without class registry access"},
        {Missing::Registry, "registry access without a registry"},
        {Missing::BitmapClass, "registry without BitmapBuffer"},
        {Missing::Instance, "BitmapBuffer makes no instance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAttributeSource source{"wood.png", c.missing != Missing::AttributeLookup};
        renderer.answersRegistryAccess = c.missing != Missing::RegistryAccess;
        renderer.accessHasRegistry = c.missing != Missing::Registry;
        renderer.registry.bitmapClass = c.missing == Missing::BitmapClass ? nullptr : &bitmapClass;
        bitmapClass.answerNull = c.missing == Missing::Instance;

        beginRender();
        for (int filtering : {0, 1}) {
            TestShadingContext sc(c.missing == Missing::Renderer ? nullptr : &renderer,
                                  c.missing == Missing::AttributeSource ? nullptr : &source,
                                  {0.5f, 0.5f, 0.0f}, {0.01f, 0.01f, 0.0f});
            sc.filtering = filtering;
            EXPECT_TRUE(sameColor(tex->evalColor(sc), kZero));
            EXPECT_EQ(tex->evalGradient(sc).x, 0.0f);
        }
        endRender();
        EXPECT_EQ(bitmapClass.createdCount(), 0);
    }
}

TEST_F(TexCustomBitmapHost, InstanceWithoutSamplerGetsTheLifecycleAndSamplesZero) {
    bitmapClass.instancesHaveSampler = false;
    beginRender();
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.5f, 0.5f, 0.0f}, 0), kZero));
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.5f, 0.5f, 0.0f}, 1), kZero));
    ASSERT_EQ(bitmapClass.createdCount(), 1);
    plugin->frameEnd(&renderer);
    plugin->frameBegin(&renderer);
    endRender();
    EXPECT_EQ(eventsOf(log, 1),
              (std::vector<std::string>{"created", "renderBegin", "frameBegin", "frameEnd",
                                        "frameBegin", "frameEnd", "renderEnd", "deleted"}));
}

TEST_F(TexCustomBitmapHost, InstanceWithoutDescriptorIsEndedAndDropped) {
    bitmapClass.instancesKnowDesc = false;
    beginRender();
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.5f, 0.5f, 0.0f}), bitmapAt(0.5f, 0.5f)));
    endRender();
    EXPECT_EQ(eventsOf(log, 1), (std::vector<std::string>{"created", "renderBegin", "frameBegin",
                                                          "frameEnd", "renderEnd"}));
    EXPECT_EQ(bitmapClass.deletedCount(), 0);

    // Dropped means unbound: the next render binds a new instance.
    beginRender();
    colorAt(&wood, {0.5f, 0.5f, 0.0f});
    EXPECT_EQ(bitmapClass.createdCount(), 2);
}

TEST_F(TexCustomBitmapHost, BindingThatRaisesPassesTheFailureOutAndFreesTheLock) {
    bitmapClass.raiseOnNew = true;
    beginRender();
    const char* caught = nullptr;
    std::thread renderThread([&] {
        try {
            colorAt(&wood, {0.5f, 0.5f, 0.0f});
        } catch (char* text) {
            caught = text;
        }
    });
    renderThread.join();
    EXPECT_EQ(caught, BitmapBufferDesc::kFailureText);

    // The attempt counts: the render goes on sampling zero without a second attempt.
    bitmapClass.raiseOnNew = false;
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.5f, 0.5f, 0.0f}), kZero));
    EXPECT_EQ(wood.stringAsks.load(), 1);
    EXPECT_EQ(bitmapClass.createdCount(), 0);
    endRender();

    // The next render binds, which takes the binding lock again: it was left free.
    beginRender();
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.5f, 0.5f, 0.0f}), bitmapAt(0.5f, 0.5f)));
    EXPECT_EQ(bitmapClass.createdCount(), 1);
}

TEST_F(TexCustomBitmapHost, InstanceWhoseFileCannotBeHandedOverIsDeletedUnbegun) {
    // The failure passes out of the binding before the instance's render begins: it is
    // deleted there and then, and no render end reaches it.
    bitmapClass.raiseOnSetParameter = true;
    beginRender();
    const char* caught = nullptr;
    try {
        colorAt(&wood, {0.5f, 0.5f, 0.0f});
    } catch (char* text) {
        caught = text;
    }
    EXPECT_EQ(caught, BitmapBufferDesc::kFailureText);
    EXPECT_EQ(bitmapClass.deletedCount(), 1);
    EXPECT_EQ(eventsOf(log, 1), (std::vector<std::string>{"created", "deleted"}));
    bitmapClass.raiseOnSetParameter = false;
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.5f, 0.5f, 0.0f}), kZero));
    endRender();
    EXPECT_EQ(eventsOf(log, 1), (std::vector<std::string>{"created", "deleted"}));

    beginRender();
    EXPECT_TRUE(sameColor(colorAt(&wood, {0.5f, 0.5f, 0.0f}), bitmapAt(0.5f, 0.5f)));
    EXPECT_EQ(bitmapClass.createdCount(), 2);
}

}  // namespace
}  // namespace bitmap_test
