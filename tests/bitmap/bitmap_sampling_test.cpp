// Sampling through the loaded plug-in: the lookups the bound sampler gets, the bounds, UVWs that
// are not finite, and the default parameters' fast path against the general stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "render/scene/constant_textures.h"
#include "tests/bitmap/bitmap_host_fixture.h"

namespace bitmap_test {
namespace {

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
    refhost::ConstantColorTexture white(kOne);
    refhost::ConstantFloatTexture unit(1.0f);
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

}  // namespace
}  // namespace bitmap_test
