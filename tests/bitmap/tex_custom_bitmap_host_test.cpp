// TexCustomBitmap through the loaded plug-in: the lazy binding of a "BitmapBuffer" instance
// for "c:/temp/" + "bmpname", its sampling, lifecycle and confinement to that folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "host/texture_interfaces.h"
#include "tests/bitmap/bitmap_host_doubles.h"
#include "tests/harness/constant_textures.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/test_plugin_host.h"

namespace bitmap_test {
namespace {

using KivoUtils::AColor;
using KivoUtils::Vector;

constexpr int kThreads = 8;

// What the BitmapBuffer double answers at (u, v), and what the colour stage leaves of it
// with every common parameter at its default.
AColor bitmapAt(float u, float v) { return AColor{0.5f * u, 0.5f * u, 0.5f * u, v}; }

::testing::AssertionResult sameColor(const AColor& actual, const AColor& expected) {
    if (actual.r == expected.r && actual.g == expected.g && actual.b == expected.b &&
        actual.alpha == expected.alpha) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.alpha
           << ") instead of (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
           << expected.alpha << ")";
}

// To the bit, so that a NaN equals itself and 0 differs from -0.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

::testing::AssertionResult sameBits(const AColor& actual, const AColor& expected) {
    if (bitsOf(actual.r) == bitsOf(expected.r) && bitsOf(actual.g) == bitsOf(expected.g) &&
        bitsOf(actual.b) == bitsOf(expected.b) && bitsOf(actual.alpha) == bitsOf(expected.alpha)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.alpha
           << ") instead of (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
           << expected.alpha << ")";
}

const AColor kZero{0.0f, 0.0f, 0.0f, 0.0f};
const AColor kOne{1.0f, 1.0f, 1.0f, 1.0f};

// Events of one BitmapBuffer instance, in order.
std::vector<std::string> eventsOf(const EventLog& log, int id) {
    const std::string prefix = "bitmap" + std::to_string(id) + " ";
    std::vector<std::string> events;
    for (const std::string& event : log.events()) {
        if (event.rfind(prefix, 0) == 0) events.push_back(event.substr(prefix.size()));
    }
    return events;
}

// A TexCustomBitmap made through getLibDesc, with the test UVW generator on "uvwgen", and
// the host objects of a render with kThreads threads.
class TexCustomBitmapHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << library.error();
        harness::DescCollector collector;
        library.getLibDesc()->enumPluginDescs(&collector);
        ASSERT_EQ(collector.descs.size(), 1u);
        texture = std::make_unique<harness::ScopedInstance>(collector.descs[0]);
        ASSERT_NE(texture->get(), nullptr);
        tex = texture->find<KivoUtils::TextureInterface>(KivoUtils::EXT_TEXTURE);
        plugin = texture->plugin();
        ASSERT_NE(tex, nullptr);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(texture->params()->setPlugin("uvwgen", &uvwgen));
    }

    void TearDown() override {
        if (rendering) endRender();
    }

    void beginRender() {
        plugin->renderBegin(&renderer);
        plugin->frameBegin(&renderer);
        rendering = true;
    }

    void endRender() {
        plugin->frameEnd(&renderer);
        plugin->renderEnd(&renderer);
        rendering = false;
    }

    AColor colorAt(PluginBase* source, Vector uvw, int filtering = 0,
                   Vector duvw = {0.01f, 0.01f, 0.0f}) {
        TestShadingContext sc(&renderer, source, uvw, duvw);
        sc.filtering = filtering;
        return tex->evalColor(sc);
    }

    BitmapBufferInstance* instance(int id) const {
        std::vector<BitmapBufferInstance*> made = bitmapClass.created();
        return id >= 1 && id <= static_cast<int>(made.size()) ? made[id - 1] : nullptr;
    }

    // Declared first so that the plug-in stays loaded until every object it made is gone.
    harness::PluginLibrary library;
    EventLog log;
    BitmapBufferDesc bitmapClass{&log};
    TestRenderer renderer{kThreads, &bitmapClass, &log};
    TestUvwGenerator uvwgen{&log};
    TestAttributeSource wood{"wood.png"};
    std::unique_ptr<harness::ScopedInstance> texture;
    KivoUtils::TextureInterface* tex = nullptr;
    KivoUtils::KivoPluginInterface* plugin = nullptr;
    bool rendering = false;
};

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

TEST_F(TexCustomBitmapHost, LookupsGetUAndVWithTheModeOrTheCurrentTile) {
    // The w of the UVW and of its derivative is distinct, so that a lookup fed from the wrong
    // components shows.
    const Vector uvw{0.25f, 0.75f, 9.0f};
    const Vector duvw{0.125f, 0.0625f, 5.0f};
    const struct {
        int filtering;
        int tile;  // -1: the parameter's default
        SamplerCall::Kind kind;
        int expected;
    } cases[] = {
        {0, -1, SamplerCall::Kind::Point, 1},   {0, 3, SamplerCall::Kind::Point, 1},
        {0, 0, SamplerCall::Kind::Point, 1},    {1, -1, SamplerCall::Kind::Filtered, 1},
        {1, 0, SamplerCall::Kind::Filtered, 0}, {1, 2, SamplerCall::Kind::Filtered, 2},
        {1, 3, SamplerCall::Kind::Filtered, 3},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("filtering " + std::to_string(c.filtering) + ", tile " +
                     std::to_string(c.tile));
        if (c.tile < 0) {
            ASSERT_TRUE(texture->params()->reset("tile"));
        } else {
            ASSERT_TRUE(texture->params()->setInt("tile", c.tile));
        }
        beginRender();
        EXPECT_TRUE(sameColor(colorAt(&wood, uvw, c.filtering, duvw), bitmapAt(0.25f, 0.75f)));
        ASSERT_EQ(bitmapClass.createdCount(), ++id);
        const std::vector<SamplerCall> calls = instance(id)->lookups();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, c.kind);
        EXPECT_EQ(calls[0].u, 0.25f);
        EXPECT_EQ(calls[0].v, 0.75f);
        if (c.kind == SamplerCall::Kind::Filtered) {
            EXPECT_EQ(calls[0].du, 0.125f);
            EXPECT_EQ(calls[0].dv, 0.0625f);
        }
        EXPECT_EQ(calls[0].modeOrTiling, c.expected);
        endRender();
    }
}

TEST_F(TexCustomBitmapHost, BoundsAreTheUnitRangeAndMakeNoBinding) {
    auto expectUnitBounds = [this] {
        AColor lower{-1.0f, -1.0f, -1.0f, -1.0f};
        AColor upper{-1.0f, -1.0f, -1.0f, -1.0f};
        tex->evalColorBounds(&lower, &upper);
        EXPECT_TRUE(sameColor(lower, kZero));
        EXPECT_TRUE(sameColor(upper, kOne));
    };
    expectUnitBounds();
    beginRender();
    expectUnitBounds();
    EXPECT_EQ(bitmapClass.createdCount(), 0);
    EXPECT_EQ(wood.stringAsks.load(), 0);

    colorAt(&wood, {0.5f, 0.5f, 0.0f});
    ASSERT_EQ(bitmapClass.createdCount(), 1);
    expectUnitBounds();
    EXPECT_EQ(instance(1)->lookups().size(), 1u) << "bounds must not sample";
    endRender();
    expectUnitBounds();
}

TEST_F(TexCustomBitmapHost, GradientIsTheScaledFiniteDifferenceOfIntensity) {
    // The double's intensity grows by 0.5 per unit of u and does not change with v.
    const Vector p{0.25f, 0.5f, 0.0f};
    const struct {
        Vector d;
        float x;
    } cases[] = {
        {{0.1f, 0.1f, 0.0f}, -0.005f},
        {{0.0f, 0.0f, 0.0f}, 0.0f},  // all samples at p, nothing divided
    };
    int id = 0;
    for (const auto& c : cases) {
        for (int filtering : {0, 1}) {
            SCOPED_TRACE("d.x " + std::to_string(c.d.x) + ", filtering " +
                         std::to_string(filtering));
            beginRender();
            TestShadingContext sc(&renderer, &wood, p, c.d);
            sc.filtering = filtering;
            const Vector g = tex->evalGradient(sc);
            // The difference over a step of 0.1f carries single-precision rounding; 1e-9 is
            // two units in the last place of 0.005.
            EXPECT_NEAR(g.x, c.x, 1e-9f);
            EXPECT_EQ(g.y, 0.0f);
            EXPECT_EQ(g.z, 0.0f);

            ASSERT_EQ(bitmapClass.createdCount(), ++id);
            const std::vector<SamplerCall> calls = instance(id)->lookups();
            ASSERT_EQ(calls.size(), 3u);
            const float at[3][2] = {{p.x, p.y}, {p.x + c.d.x, p.y}, {p.x, p.y + c.d.y}};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(calls[i].kind,
                          filtering ? SamplerCall::Kind::Filtered : SamplerCall::Kind::Point)
                    << "sample " << i;
                EXPECT_EQ(calls[i].u, at[i][0]) << "sample " << i;
                EXPECT_EQ(calls[i].v, at[i][1]) << "sample " << i;
            }
            endRender();
        }
    }
}

TEST_F(TexCustomBitmapHost, GradientNeverSamplesAPointThatIsNotFinite) {
    // A footprint that is not finite, or whose step overflows, puts the second or third
    // sample off the finite UVW: it is not taken, and that axis differs by 0.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    const Vector p{0.25f, 0.5f, 0.0f};
    const struct {
        Vector d;
        std::size_t samples;
        float x;  // NaN: the footprint's NaN divides the difference
    } cases[] = {
        {{kInf, 0.0f, 0.0f}, 2, 0.0f},
        {{-kInf, 0.0f, 0.0f}, 2, 0.0f},
        {{std::nanf(""), 0.0f, 0.0f}, 2, std::nanf("")},
        {{0.0f, kInf, 0.0f}, 2, 0.0f},
        {{kInf, -kInf, 0.0f}, 1, 0.0f},
        {{0.0f, kMax, 0.0f}, 3, 0.0f},  // a huge step that stays finite is sampled
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("d (" + std::to_string(c.d.x) + ", " + std::to_string(c.d.y) + ")");
        beginRender();
        const Vector g = tex->evalGradient(TestShadingContext(&renderer, &wood, p, c.d));
        if (std::isnan(c.x)) {
            EXPECT_TRUE(std::isnan(g.x)) << g.x;
        } else {
            EXPECT_EQ(g.x, c.x);
        }
        ASSERT_EQ(bitmapClass.createdCount(), ++id);
        const std::vector<SamplerCall> calls = instance(id)->lookups();
        EXPECT_EQ(calls.size(), c.samples);
        for (const SamplerCall& call : calls) {
            EXPECT_TRUE(std::isfinite(call.u) && std::isfinite(call.v))
                << "sampled at (" << call.u << ", " << call.v << ")";
        }
        endRender();
    }
}

TEST_F(TexCustomBitmapHost, UvwThatIsNotFiniteIsNeitherBoundNorSampled) {
    // The default mapping's finiteness check, in all three components, before any binding.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const AColor noUvw{0.5f, 0.5f, 0.5f, 1.0f};
    const Vector cases[] = {
        {0.25f, 0.5f, 0.0f},  {kInf, 0.5f, 0.0f},  {0.25f, std::nanf(""), 0.0f},
        {0.25f, 0.5f, -kInf}, {-kInf, kInf, 0.0f},
    };
    int id = 0;
    for (const Vector& p : cases) {
        for (int filtering : {0, 1}) {
            SCOPED_TRACE("uvw (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                         std::to_string(p.z) + "), filtering " + std::to_string(filtering));
            const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            beginRender();
            EXPECT_TRUE(
                sameColor(colorAt(&wood, p, filtering), finite ? bitmapAt(p.x, p.y) : noUvw));
            if (finite) {
                ASSERT_EQ(bitmapClass.createdCount(), ++id);
                const std::vector<SamplerCall> calls = instance(id)->lookups();
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].kind,
                          filtering ? SamplerCall::Kind::Filtered : SamplerCall::Kind::Point);
                EXPECT_EQ(calls[0].u, p.x);
                EXPECT_EQ(calls[0].v, p.y);
            } else {
                EXPECT_EQ(bitmapClass.createdCount(), id);
            }
            endRender();
        }
    }
}

// The one-function colour query at default parameters against the general colour stage: a
// second texture whose multipliers are connected to constants of 1 takes the general path and
// must give the same bits, at UVWs that are finite, huge, signed zeros, marked as no colour
// or not finite, filtered or not, uncached, cached (a store, then a hit) and sign-only; and
// a parameter set between two queries of a frame takes effect at the next query.
TEST_F(TexCustomBitmapHost, DefaultParametersGiveTheGeneralStagesBits) {
    harness::DescCollector collector;
    library.getLibDesc()->enumPluginDescs(&collector);
    ASSERT_EQ(collector.descs.size(), 1u);
    harness::ScopedInstance general(collector.descs[0]);
    auto* generalTex = general.find<KivoUtils::TextureInterface>(KivoUtils::EXT_TEXTURE);
    ASSERT_NE(generalTex, nullptr);
    harness::ConstantTexture white(kOne);
    harness::ConstantFloatTexture unit(1.0f);
    ASSERT_TRUE(general.params()->setPlugin("uvwgen", &uvwgen));
    ASSERT_TRUE(general.params()->setTexture("color_mult", &white));
    ASSERT_TRUE(general.params()->setTextureFloat("alpha_mult", &unit));

    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const Vector uvws[] = {{0.25f, 0.75f, 0.0f}, {-0.0f, -0.0f, -0.0f}, {3e38f, -3e38f, 1.0f},
                           {0.5f, -1e18f, 0.0f}, {kNaN, 0.5f, 0.0f},    {0.5f, kNaN, 0.0f},
                           {0.5f, 0.5f, kNaN},   {kInf, 0.5f, 0.0f},    {0.5f, -kInf, 0.0f},
                           {0.5f, 0.5f, kInf},   {-2.5f, 7.0f, -1.0f},  {1e-45f, -1e-45f, 0.0f}};
    const std::uint32_t contextFlags[] = {KivoUtils::kContextNoResultCache, 0u,
                                          KivoUtils::kContextSignOnly};
    struct Setting {
        const char* name;
        int value;
    };
    // Each is set on both textures after frame begin; the defaults texture then leaves its
    // one-function path.
    const Setting settings[] = {{"invert", 0}, {"invert", 1}, {"compatibility_with", 1}};

    plugin->renderBegin(&renderer);
    general.plugin()->renderBegin(&renderer);
    plugin->frameBegin(&renderer);
    general.plugin()->frameBegin(&renderer);
    std::uint32_t tag = 1;
    for (const Setting& setting : settings) {
        ASSERT_TRUE(texture->params()->setInt(setting.name, setting.value));
        ASSERT_TRUE(general.params()->setInt(setting.name, setting.value));
        for (const Vector& uvw : uvws) {
            for (int filtering = 0; filtering <= 1; ++filtering) {
                for (std::uint32_t flags : contextFlags) {
                    TestShadingContext sc(&renderer, &wood, uvw, {0.01f, 0.02f, 0.0f});
                    sc.filtering = filtering;
                    sc.flags = flags;
                    sc.index = 3;
                    sc.tag = tag++;
                    // Twice under one tag: with the cache on, the second is a hit.
                    for (int ask = 0; ask < 2; ++ask) {
                        EXPECT_TRUE(sameBits(tex->evalColor(sc), generalTex->evalColor(sc)))
                            << setting.name << "=" << setting.value << " at (" << uvw.x << ", "
                            << uvw.y << ", " << uvw.z << "), filtering " << filtering << ", flags "
                            << flags << ", ask " << ask;
                    }
                }
            }
        }
    }
    plugin->frameEnd(&renderer);
    general.plugin()->frameEnd(&renderer);
    plugin->renderEnd(&renderer);
    general.plugin()->renderEnd(&renderer);
}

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

// "bmpname" is scene data: a name that would lead out of c:/temp/ is not bound.
struct NameCase {
    const char* name;
    bool bound;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"' << (c.bound ? " bound" : " refused");
}

class BitmapNameConfinement : public TexCustomBitmapHost,
                              public ::testing::WithParamInterface<NameCase> {};

TEST_P(BitmapNameConfinement, OnlyNamesInsideTheFolderAreBound) {
    const NameCase& c = GetParam();
    beginRender();
    colorAt(&wood, {0.5f, 0.5f, 0.0f});
    ASSERT_EQ(bitmapClass.createdCount(), 1);
    // The texture's own "file" value, as it was handed to the first instance.
    KivoUtils::KivoPluginParameter* file = instance(1)->givenParameter;
    ASSERT_NE(file, nullptr);
    endRender();

    TestAttributeSource named{c.name};
    beginRender();
    const AColor color = colorAt(&named, {0.5f, 0.5f, 0.0f});
    EXPECT_EQ(named.stringAsks.load(), 1);
    if (c.bound) {
        ASSERT_EQ(bitmapClass.createdCount(), 2);
        EXPECT_EQ(instance(2)->file(), std::string("c:/temp/") + c.name);
        EXPECT_STREQ(file->getString(0, 0.0), (std::string("c:/temp/") + c.name).c_str());
        EXPECT_TRUE(sameColor(color, bitmapAt(0.5f, 0.5f)));
    } else {
        EXPECT_EQ(bitmapClass.createdCount(), 1);
        EXPECT_STREQ(file->getString(0, 0.0), "c:/temp/wood.png");
        EXPECT_TRUE(sameColor(color, kZero));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, BitmapNameConfinement,
    ::testing::Values(NameCase{"../x.png", false}, NameCase{"a/../b.png", false},
                      NameCase{"..\\x.png", false}, NameCase{"a\\..\\b.png", false},
                      NameCase{"/etc/passwd", false}, NameCase{"\\x", false},
                      NameCase{"c:x", false}, NameCase{"d:/x", false},
                      NameCase{"x.png:stream", false}, NameCase{"..", false},
                      NameCase{"a/..", false}, NameCase{"wood/oak.png", true},
                      NameCase{"..png", true}, NameCase{"a..b.png", true}, NameCase{"", true}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        return std::to_string(info.index) + (info.param.bound ? "_bound" : "_refused");
    });

}  // namespace
}  // namespace bitmap_test
