// MappedTexture through a recording subclass: parameter binding per flags word, the generator
// lookup and its message, the UVW reaching exactly one sampling operation, the range check,
// the inverse-transform gradient, UV noise with and without the service, and the UVWs that
// must give the no-UVW colour.
#include "texture/mapping/mapped_texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "host/parameter_list.h"
#include "noise/noise_interface.h"
#include "tests/harness/recording_message_log.h"
#include "tests/harness/test_shading_context.h"
#include "tests/texture/mapping/mapping_doubles.h"
#include "texture/mapping/placement.h"

namespace {

using namespace mapping_test;

// Must match the logged text character for character, trailing newline included; the recording log
// keeps the format string, which is what the tests compare.
constexpr const char* kNoGeneratorMessage = "[CommonMappedTexture] No uvw generator specified.\n";

// Compares with exact equality, which suits colours that are handed through unchanged. The
// expectations are non-fatal, so one call reports each channel that differs, and the where label
// tells which loop case it came from.
void expectColor(const AColor& c, const AColor& expected, const std::string& where) {
    EXPECT_EQ(c.r, expected.r) << where;
    EXPECT_EQ(c.g, expected.g) << where;
    EXPECT_EQ(c.b, expected.b) << where;
    EXPECT_EQ(c.alpha, expected.alpha) << where;
}

// Exact like expectColor, so it also proves that a UVW or derivative passed through without
// rounding. A NaN component would fail even against NaN; results that do round need EXPECT_NEAR
// instead.
void expectVector(const Vector& v, const Vector& expected, const std::string& where) {
    EXPECT_EQ(v.x, expected.x) << where;
    EXPECT_EQ(v.y, expected.y) << where;
    EXPECT_EQ(v.z, expected.z) << where;
}

harness::TestShadingContext pointAt(Vector uvw, Vector duvw) {
    harness::TestShadingContext point;
    point.uvw = uvw;
    point.duvw = duvw;
    return point;
}

// googletest builds a fresh fixture for each test, so parameters, recorded calls and log entries
// do not leak from one test into the next.
class MappedTextureTest : public ::testing::Test {
protected:
    // Connects the generator and begins a frame, as the host does before the queries.
    void connect(TextureUnderTest& t) {
        // The plug-in has to be set before frameBegin, because frameBegin is where a missing
        // generator is noticed and logged. A failed ASSERT_TRUE here leaves only this helper, and
        // the calling test carries on.
        ASSERT_TRUE(t.tex.paramList->setPlugin("uvwgen", &generator));
        t.tex.frameBegin(&renderer);
    }

    // The settings and the log come before the renderer because it is constructed with their
    // addresses; in this order they also outlive it. A test can still change the settings later,
    // as the one with render threads does with threadCount.
    KivoUtils::KivoRenderSettings settings;
    harness::RecordingMessageLog log;
    KivoUtils::KivoRenderer renderer{&settings, &log};
    CheckingGenerator generator;
    // The point every query of the fixture is asked at; its uvw and duvw are what the
    // generator answers.
    harness::TestShadingContext sc = pointAt({0.25f, 0.5f, 0.75f}, {0.01f, 0.02f, 0.03f});
    TextureUnderTest bitmapLike{kMappingHasTile};  // the flags word of the library's texture
};

TEST_F(MappedTextureTest, OptionalParametersFollowTheFlagsWord) {
    // "tile" only: tile is bound with its default 1, wrap is on and 3D mapping off for good.
    RecordingTexture& t = bitmapLike.tex;
    // The texture keeps the flags word it was given plus 4, both for this word and for the
    // wrap-only one below.
    EXPECT_EQ(t.flags, kMappingHasTile + 4);
    EXPECT_EQ(t.tile, 1);
    EXPECT_EQ(t.wrap, 1);
    EXPECT_EQ(t.use_3d_mapping, 0);
    // The setters return whether the parameter exists in this texture's list. An accepted value is
    // in the bound member at once, without a frameBegin; a refused one leaves the member as it
    // was.
    EXPECT_TRUE(t.paramList->setInt("tile", 3));
    EXPECT_EQ(t.tile, 3);
    EXPECT_FALSE(t.paramList->setBool("wrap", false));
    EXPECT_FALSE(t.paramList->setBool("use_3d_mapping", true));
    EXPECT_EQ(t.wrap, 1);
    EXPECT_EQ(t.use_3d_mapping, 0);

    TextureUnderTest wrapOnly(kMappingHasWrap);
    EXPECT_EQ(wrapOnly.tex.flags, kMappingHasWrap + 4);
    // Without a "tile" parameter the member stays 0 instead of taking the default 1 seen above,
    // and the refused setInt below must not change that.
    EXPECT_EQ(wrapOnly.tex.tile, 0);
    EXPECT_EQ(wrapOnly.tex.wrap, 1);
    EXPECT_TRUE(wrapOnly.tex.paramList->setBool("wrap", false));
    EXPECT_EQ(wrapOnly.tex.wrap, 0);
    EXPECT_FALSE(wrapOnly.tex.paramList->setInt("tile", 2));
    EXPECT_EQ(wrapOnly.tex.tile, 0);

    TextureUnderTest mapping3d(kMappingHas3dMapping);
    EXPECT_EQ(mapping3d.tex.use_3d_mapping, 1);  // the row's default is true
    EXPECT_TRUE(mapping3d.tex.paramList->setBool("use_3d_mapping", false));
    EXPECT_EQ(mapping3d.tex.use_3d_mapping, 0);
}

TEST_F(MappedTextureTest, EveryMappingParameterReachesItsMember) {
    RecordingTexture& t = bitmapLike.tex;
    KivoUtils::KivoParameterList& list = *t.paramList;
    // Pairs each parameter name with the address of the member it must write. The member is read
    // straight after its own set, so a name bound to a different member shows up here under that
    // name.
    const struct {
        const char* name;
        int* member;
        int value;
    } ints[] = {{"placement_type", &t.placement_type, 2},
                {"tile_u", &t.tile_u, 1},
                {"tile_v", &t.tile_v, 1},
                {"uv_noise_on", &t.uv_noise_on, 1},
                {"uv_noise_animate", &t.uv_noise_animate, 1}};
    for (const auto& p : ints) {
        ASSERT_TRUE(list.setInt(p.name, p.value)) << p.name;
        EXPECT_EQ(*p.member, p.value) << p.name;
    }
    // The nine values differ from one another, so two swapped bindings cannot pass by both holding
    // the same number.
    const struct {
        const char* name;
        float* member;
        float value;
    } floats[] = {{"u", &t.u, 0.125f},
                  {"v", &t.v, 0.25f},
                  {"w", &t.w, 0.375f},
                  {"h", &t.h, 0.625f},
                  {"jitter", &t.jitter, 0.75f},
                  {"uv_noise_amount", &t.uv_noise_amount, 2.5f},
                  {"uv_noise_levels", &t.uv_noise_levels, 3.5f},
                  {"uv_noise_size", &t.uv_noise_size, 4.5f},
                  {"un_noise_phase", &t.un_noise_phase, 5.5f}};
    for (const auto& p : floats) {
        ASSERT_TRUE(list.setFloat(p.name, p.value)) << p.name;
        EXPECT_EQ(*p.member, p.value) << p.name;
    }
    ASSERT_TRUE(list.setPlugin("uvwgen", &generator));
    // The connected plug-in is in the member as soon as it is set, before a frame has begun.
    EXPECT_EQ(t.uvwgen, &generator);
}

TEST_F(MappedTextureTest, WithoutAGeneratorEveryQueryHasNoUvwAndEachFrameBeginSaysSo) {
    RecordingTexture& t = bitmapLike.tex;
    UnrelatedPlugin unrelated;
    // No plug-in at all, and a plug-in that is not a UVW generator, must be treated alike.
    PluginBase* const connections[] = {nullptr, &unrelated};
    for (PluginBase* connected : connections) {
        // Cleared for each connection so that the count of two below belongs to this connection
        // alone.
        log.formats.clear();
        ASSERT_TRUE(t.paramList->setPlugin("uvwgen", connected));
        t.frameBegin(&renderer);
        // The second frameBegin is deliberate: the message is due once per frame and is not held
        // back after the first time.
        t.frameBegin(&renderer);
        ASSERT_EQ(log.formats.size(), 2u);
        EXPECT_EQ(log.formats[0], kNoGeneratorMessage);
        EXPECT_EQ(log.formats[1], kNoGeneratorMessage);

        for (const int filtering : {0, 1}) {
            sc.filtering = filtering;
            // Starts as true so that the false expected below can only have been written by the
            // query. It is set again before the gradient query for the same reason.
            bool valid = true;
            expectColor(t.getMappedColor(sc, &valid), AColor{0.0f, 0.0f, 0.0f, 0.0f},
                        "filtering " + std::to_string(filtering));
            EXPECT_FALSE(valid);
            valid = true;
            expectVector(t.getMappedGradient(sc, &valid), Vector{0.0f, 0.0f, 0.0f}, "gradient");
            EXPECT_FALSE(valid);
        }
        // Neither filtering mode nor the gradient may reach a sampling operation without a UVW.
        EXPECT_TRUE(t.calls.empty());
    }

    // A renderer without a log is told nothing; a connected generator ends the message.
    KivoUtils::KivoRenderer silent(&settings);
    // The unrelated plug-in is still connected here, so this frameBegin takes the same path as the
    // ones that logged, only with no log to write to.
    t.frameBegin(&silent);
    connect(bitmapLike);
    // Still the two messages of the last loop pass: neither the silent renderer nor the frame
    // begun by connect has added one.
    EXPECT_EQ(log.formats.size(), 2u);
}

TEST_F(MappedTextureTest, TheGeneratorsUvwReachesExactlyOneSamplingOperation) {
    RecordingTexture& t = bitmapLike.tex;
    connect(bitmapLike);
    EXPECT_TRUE(log.formats.empty());

    bool valid = true;
    sc.filtering = 0;
    expectColor(t.getMappedColor(sc, &valid), RecordingTexture::kPointColor, "point");
    EXPECT_TRUE(valid);
    // The texture hands the generator a flag that is already true, so a generator only has to
    // clear it when it has no UVW.
    EXPECT_TRUE(generator.validOnEntry);
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].kind, SampleCall::Point);
    // With the default placement, noise off and wrap on, the generator's UVW arrives bit for bit,
    // although its components pass through the whole mapping.
    expectVector(t.calls[0].uvw, sc.uvw, "point sample");

    t.calls.clear();
    // The context's filtering value picks the operation: 0 gives the point sample, 1 the filtered
    // sample, which also receives the derivative.
    sc.filtering = 1;
    expectColor(t.getMappedColor(sc, &valid), RecordingTexture::kFilteredColor, "filtered");
    EXPECT_TRUE(valid);
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].kind, SampleCall::Filtered);
    expectVector(t.calls[0].uvw, sc.uvw, "filtered sample");
    expectVector(t.calls[0].duvw, sc.duvw, "filtered derivative");

    // A generator that clears the flag: nothing is sampled.
    t.calls.clear();
    generator.clearsValid = true;
    expectColor(t.getMappedColor(sc, &valid), AColor{0.0f, 0.0f, 0.0f, 0.0f}, "cleared");
    EXPECT_FALSE(valid);
    EXPECT_TRUE(t.calls.empty());

    // The bounds are the sampled data's, lower and upper in their places.
    AColor lower{}, upper{};
    t.getMappedColorBounds(&lower, &upper);
    expectColor(lower, RecordingTexture::kLowerBound, "lower bound");
    expectColor(upper, RecordingTexture::kUpperBound, "upper bound");
}

// Sizes and derivatives are powers of two, so the products and quotients are exact. Crop gives
// (0.5 * 0.5, 0.25 * 0.25, 0.125) = (0.25, 0.0625, 0.125); place gives (0.5 / 0.5, 0.25 / 0.25,
// 0.125) = (1, 1, 0.125).
TEST_F(MappedTextureTest, TheDerivativeFollowsThePlacementButNotTheNoise) {
    RecordingTexture& t = bitmapLike.tex;
    KivoUtils::KivoParameterList& list = *t.paramList;
    connect(bitmapLike);
    sc.uvw = Vector{0.5f, 0.6f, 0.25f};
    sc.duvw = Vector{0.5f, 0.25f, 0.125f};
    list.setFloat("w", 0.5f);
    list.setFloat("h", 0.25f);
    sc.filtering = 1;
    bool valid = true;

    list.setInt("placement_type", 1);  // crop multiplies by (w, h, 1)
    t.getMappedColor(sc, &valid);
    list.setInt("placement_type", 2);  // place divides by (w, h, 1)
    // In place mode a point outside the placed sector is not sampled. These offsets put the sector
    // under the point, so that the second call exists to be checked.
    list.setFloat("u", 0.25f);
    list.setFloat("v", 0.25f);
    t.getMappedColor(sc, &valid);
    ASSERT_EQ(t.calls.size(), 2u);
    expectVector(t.calls[0].duvw, Vector{0.25f, 0.0625f, 0.125f}, "crop");
    expectVector(t.calls[1].duvw, Vector{1.0f, 1.0f, 0.125f}, "place");

    // Noise moves the UVW only.
    NoiseInterface service;
    // Set directly instead of through renderBegin. The service is a local that dies before the
    // fixture's texture does, so the pointer has to be cleared again before the test ends.
    t.noiseService = &service;
    list.setInt("uv_noise_on", 1);
    t.getMappedColor(sc, &valid);
    t.noiseService = nullptr;
    ASSERT_EQ(t.calls.size(), 3u);
    // Shows that the noise really acted; without it, the equal derivatives on the next line would
    // prove nothing.
    EXPECT_NE(t.calls[2].uvw.x, t.calls[1].uvw.x);
    expectVector(t.calls[2].duvw, t.calls[1].duvw, "place with noise");
}

TEST_F(MappedTextureTest, WithWrapOffTheRangeCheckRejectsComponentsBeyondTheBound) {
    // Needs its own texture, since the fixture's has no "wrap" parameter and cannot turn wrapping
    // off.
    TextureUnderTest wrapping(kMappingHasWrap);
    RecordingTexture& t = wrapping.tex;
    connect(wrapping);
    ASSERT_TRUE(t.paramList->setBool("wrap", false));
    // The cases bracket the bound instead of fixing it: a magnitude of 1.000001 still passes and
    // 1.0001 does not, for either sign. Each of the three components is rejected once on its own,
    // so a check that skips one would be noticed.
    const struct {
        Vector uvw;
        bool valid;
    } cases[] = {
        {{1.000001f, 0.0f, 0.0f}, true}, {{1.0001f, 0.0f, 0.0f}, false},
        {{-1.0f, 0.0f, 0.0f}, true},     {{-1.000001f, 1.000001f, -1.000001f}, true},
        {{0.0f, -1.0001f, 0.0f}, false}, {{0.0f, 0.0f, 1.0001f}, false},
        {{0.5f, 0.5f, 0.5f}, true},
    };
    for (const auto& c : cases) {
        sc.uvw = c.uvw;
        bool valid = true;
        t.getMappedColor(sc, &valid);
        EXPECT_EQ(valid, c.valid) << "uvw (" << c.uvw.x << ", " << c.uvw.y << ", " << c.uvw.z
                                  << ")";
    }
    // With wrap on (the library's texture has it on for good) anything finite passes.
    connect(bitmapLike);
    sc.uvw = Vector{5.0f, -3.0f, 2.0f};
    bool valid = true;
    bitmapLike.tex.getMappedColor(sc, &valid);
    EXPECT_TRUE(valid);
}

// The sampled gradient (0.5, -1.5, 2) weights the normalised columns of the inverse. For the
// shear, (-0.5, 1, 0) has length 1.1180340 and becomes (-0.4472136, 0.8944272, 0), so the result
// is about (1.17082, -1.34164, 2). For diag(2, 4, 8) the normalising removes the scale; without it
// the result would be (0.25, -0.375, 0.25).
TEST_F(MappedTextureTest, TheGradientGoesBackThroughTheNormalisedInverseTransform) {
    RecordingTexture& t = bitmapLike.tex;
    connect(bitmapLike);
    const struct {
        const char* name;
        bool hasTransform;
        Matrix m;
        Vector expected;
        bool exact;  // otherwise compared with a tolerance of 1e-6
    } cases[] = {
        // A pure scale: the inverse's columns normalise to the unit axes.
        {"diag(2, 4, 8)", true, {{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}}, {0.5f, -1.5f, 2.0f}, true},
        // No transform: the sampled gradient as it is.
        {"no transform", false, {{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}}, {0.5f, -1.5f, 2.0f}, true},
        // Singular: the zero inverse.
        {"singular", true, {{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}}, {0.0f, 0.0f, 0.0f}, true},
        // A determinant that is not 0 in double precision but underflows in single.
        {"underflow", true, {{{1e-20f, 0, 0}, {0, 1e-20f, 0}, {0, 0, 1e-20f}}}, {0, 0, 0}, true},
        // A shear: the inverse has columns (0.5, 0, 0), (-0.5, 1, 0) and (0, 0, 1).
        {"shear",
         true,
         {{{2, 0, 0}, {1, 1, 0}, {0, 0, 1}}},
         {0.5f + 1.5f * 0.4472136f, -1.5f * 0.8944272f, 2.0f},
         false},
    };
    for (const auto& c : cases) {
        generator.hasTransform = c.hasTransform;
        generator.transform = c.m;
        t.calls.clear();
        bool valid = true;
        const Vector g = t.getMappedGradient(sc, &valid);
        // The query stays valid and samples once even where the inverse is zero. A transform that
        // cannot be inverted gives a zero gradient, which is not the same as having no UVW. In the
        // underflow case the determinant is about 1e-60, far below the smallest float.
        EXPECT_TRUE(valid) << c.name;
        ASSERT_EQ(t.calls.size(), 1u) << c.name;
        EXPECT_EQ(t.calls[0].kind, SampleCall::Gradient) << c.name;
        expectVector(t.calls[0].uvw, sc.uvw, c.name);
        expectVector(t.calls[0].duvw, sc.duvw, c.name);
        if (c.exact) {
            expectVector(g, c.expected, c.name);
        } else {
            EXPECT_NEAR(g.x, c.expected.x, 1e-6f) << c.name;
            EXPECT_NEAR(g.y, c.expected.y, 1e-6f) << c.name;
            EXPECT_NEAR(g.z, c.expected.z, 1e-6f) << c.name;
        }
    }
}

TEST_F(MappedTextureTest, UvwsThatAreNotFiniteGiveTheNoUvwColour) {
    // The interplay of placement with zero sector sizes and non-finite generator output: no
    // sampling, and the texture's colour is its no-UVW colour.
    RecordingTexture& t = bitmapLike.tex;
    KivoUtils::KivoParameterList& list = *t.paramList;
    connect(bitmapLike);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the denormal case 1e-45f rounds to the smallest positive float, whose reciprocal
    // overflows to infinity. In the last case the tile number would be about -10,000,000,000,
    // while a 32-bit integer ends at -2,147,483,648.
    const struct {
        const char* name;
        int placement;
        float u, v, w, h;
        Vector uvw;
    } cases[] = {
        {"NaN, whole texture", 0, 0, 0, 1, 1, {nan, 0.5f, 0.5f}},
        {"infinite w component", 0, 0, 0, 1, 1, {0.5f, 0.5f, inf}},
        {"NaN, crop", 1, 0.25f, 0.25f, 0.5f, 0.5f, {0.5f, nan, 0.5f}},
        {"crop, w = 0", 1, 0.25f, 0, 0, 1, {0.5f, 0.5f, 0}},
        {"crop, h = 0", 1, 0, 0.25f, 1, 0, {0.5f, 0.5f, 0}},
        {"crop, denormal w", 1, 0.25f, 0, 1e-45f, 1, {0.5f, 0.5f, 0}},
        {"place, w = 0", 2, 0.5f, 0, 0, 1, {0.5f, 0.5f, 0}},
        {"place, h = 0", 2, 0, 0, 1, 0, {0.5f, 1.0f, 0}},
        {"place, NaN", 2, 0, 0, 1, 1, {nan, 0.5f, 0}},
        {"place, beyond 32-bit tiles", 2, 0, 0, 1, 1, {-1e10f, 0.5f, 0}},
    };
    // One context serves every case below, so a colour remembered from an earlier case must not
    // answer for a later one.
    sc.flags = KivoUtils::kContextNoResultCache;
    for (const auto& c : cases) {
        list.setInt("placement_type", c.placement);
        list.setFloat("u", c.u);
        list.setFloat("v", c.v);
        list.setFloat("w", c.w);
        list.setFloat("h", c.h);
        sc.uvw = c.uvw;
        for (const int filtering : {0, 1}) {
            sc.filtering = filtering;
            t.calls.clear();
            // evalColor replaces the missing UVW by the texture's own grey with alpha 1, whereas
            // getMappedColor answers all zeros.
            expectColor(t.evalColor(sc), AColor{0.5f, 0.5f, 0.5f, 1.0f}, c.name);
            EXPECT_TRUE(t.calls.empty()) << c.name;
        }
    }
}

TEST_F(MappedTextureTest, UvNoiseUsesTheHeldServiceAndIsSkippedWithoutOne) {
    RecordingTexture& t = bitmapLike.tex;
    KivoUtils::KivoParameterList& list = *t.paramList;
    list.setInt("uv_noise_on", 1);
    // Set before the first frameBegin, which is where the scale is derived from the size. A later
    // change of size likewise needs a new frameBegin.
    list.setFloat("uv_noise_size", 2.0f);
    sc.uvw = Vector{1.25f, 0.5f, 0.0f};

    // Outside render begin and end there is no service: the UVW passes unchanged.
    connect(bitmapLike);
    ASSERT_EQ(t.noiseService, nullptr);
    bool valid = true;
    t.getMappedColor(sc, &valid);
    EXPECT_TRUE(valid);
    ASSERT_EQ(t.calls.size(), 1u);
    // The u of 1.25 arrives as it is: the wrap into the unit range belongs to the noise step and
    // is skipped along with it.
    expectVector(t.calls[0].uvw, sc.uvw, "without a service");

    // Inside, the frame's noise scale is 1 / uv_noise_size.
    t.renderBegin(&renderer);
    ASSERT_NE(t.noiseService, nullptr);
    t.frameBegin(&renderer);
    EXPECT_EQ(t.noiseParams.scale, 0.5f);
    t.calls.clear();
    t.getMappedColor(sc, &valid);
    const KivoUtils::PerlinNoise& noise = *t.noiseService;
    NoiseParams params;
    params.scale = 0.5f;
    // Repeats the texture's steps in their order. The noise at v = 0.5 moves u, then the noise at
    // the moved but not yet wrapped u moves v, and only then does u lose its whole part. Wrapping
    // earlier would change the second noise argument. The fabs makes both shifts go upwards only.
    float u = 1.25f + std::fabs(static_cast<float>(noise.noise(params, 0, 0.5f, 0)) / 25.0f);
    const float v = 0.5f + std::fabs(static_cast<float>(noise.noise(params, 0, u, 0)) / 25.0f);
    u = u - std::floor(u);
    ASSERT_EQ(t.calls.size(), 1u);
    expectVector(t.calls[0].uvw, Vector{u, v, 0.0f}, "with the service");
    t.renderEnd(&renderer);

    list.setFloat("uv_noise_size", 3.0f);
    t.frameBegin(&renderer);
    EXPECT_EQ(t.noiseParams.scale, 1.0f / 3.0f);

    // A size of 0: an infinite scale, where the noise is 0, so only the wrap acts.
    list.setFloat("uv_noise_size", 0.0f);
    t.renderBegin(&renderer);
    t.frameBegin(&renderer);
    EXPECT_EQ(t.noiseParams.scale, std::numeric_limits<float>::infinity());
    t.calls.clear();
    t.getMappedColor(sc, &valid);
    EXPECT_TRUE(valid);
    ASSERT_EQ(t.calls.size(), 1u);
    // With zero noise u goes from 1.25 to 0.25 and v stays 0.5, which separates the wrap from the
    // displacement.
    expectVector(t.calls[0].uvw, Vector{0.25f, 0.5f, 0.0f}, "size 0");
    t.renderEnd(&renderer);
}

TEST_F(MappedTextureTest, ThreeDimensionalMappingTakesTheContextsPoint) {
    // The least 3D mapping: no generator, the context's point, the point object's transform.
    class Offset : public PluginBase, public KivoUtils::PointTransform {
    public:
        PluginInterface* findInterface(KivoUtils::PluginId id) override {
            // The cast selects the PointTransform base, whose address differs from that of the
            // PluginBase part; other ids are left to the base class.
            if (id == KivoUtils::kPointTransformId) return static_cast<PointTransform*>(this);
            return PluginBase::findInterface(id);
        }
        PluginBase* ownerPlugin() override { return this; }
        // This and objectNormal answer the zero vector, so a texture that took its UVW from either
        // would miss the expected values.
        Vector objectPoint(const ShadingContext&) override { return Vector{}; }
        Vector objectNormal(const ShadingContext&) override { return Vector{}; }
        Vector transformPoint(const ShadingContext&, const Vector& p) override {
            return Vector{p.x + 10.0f, p.y, p.z};
        }
    } offset;
    TextureUnderTest mapping3d(kMappingHas3dMapping);
    RecordingTexture& t = mapping3d.tex;
    t.frameBegin(&renderer);
    // The single and double precision points differ in each component, so the recorded UVW tells
    // which one was read. Flags 0 takes the single one and ignores the object, 1 takes the double
    // one, and 2 sends the double one through the object's transform. The expected 0.1f + 10.0f is
    // a float sum, as the point is narrowed before it is transformed.
    sc.pointSingle = Vector{0.25f, 0.5f, 0.75f};
    sc.pointDouble[0] = 0.1;
    sc.pointDouble[1] = 2.0;
    sc.pointDouble[2] = -3.0;
    const struct {
        std::uint32_t flags;
        PluginBase* object;
        Vector expected;
    } cases[] = {
        {0, &offset, {0.25f, 0.5f, 0.75f}},
        {1, nullptr, {0.1f, 2.0f, -3.0f}},
        {2, &offset, {0.1f + 10.0f, 2.0f, -3.0f}},
    };
    for (const auto& c : cases) {
        sc.pointFlags = c.flags;
        sc.pointObject = c.object;
        t.calls.clear();
        bool valid = true;
        t.getMappedColor(sc, &valid);
        EXPECT_TRUE(valid) << "flags " << c.flags;
        ASSERT_EQ(t.calls.size(), 1u) << "flags " << c.flags;
        expectVector(t.calls[0].uvw, c.expected, "flags " + std::to_string(c.flags));
    }
}

TEST_F(MappedTextureTest, PlaceModeGivesEveryRenderThreadTheHashedTilePositions) {
    // Six threads, two of them with an index the renderer's thread count does not cover, walk
    // 7 by 7 tiles at once, by rows or by columns, three points per tile; each point must be
    // placed as the placement alone places it, with every tile's pair hashed afresh.
    TextureUnderTest placed(kMappingHas3dMapping);  // the context's point is the UVW
    RecordingTexture& t = placed.tex;
    KivoUtils::KivoParameterList& list = *t.paramList;
    ASSERT_TRUE(list.setInt("placement_type", kPlacementPlace));
    ASSERT_TRUE(list.setFloat("w", 0.5f));
    ASSERT_TRUE(list.setFloat("h", 0.375f));
    ASSERT_TRUE(list.setFloat("jitter", 1.0f));
    ASSERT_TRUE(list.setInt("tile_u", 1));
    ASSERT_TRUE(list.setInt("tile_v", 1));
    // Set before frameBegin so that the frame begins with four threads. Indices 0 to 3 are then
    // covered, while -1 and 4 are not.
    settings.threadCount = 4;
    t.frameBegin(&renderer);

    constexpr int kTiles = 7;
    constexpr float kOffsets[] = {0.2f, 0.45f, 0.7f};
    // Has to mirror the parameters set on the texture above; a value changed in one place only
    // would make each thread report mismatches.
    const Placement reference = [&] {
        Placement p;
        p.placement_type = kPlacementPlace;
        p.w = 0.5f;
        p.h = 0.375f;
        p.jitter = 1.0f;
        p.tile_u = 1;
        p.tile_v = 1;
        return p;
    }();
    // Tiles run from -3 to 3 in both directions, so negative ones are included. The v offset takes
    // kOffsets backwards, so the three points lie on a falling diagonal: i = 0, j = 0, k = 0 gives
    // (-2.8, -2.3, 0.5).
    const auto pointOf = [&](int i, int j, int k) {
        return Vector{static_cast<float>(i - 3) + kOffsets[k],
                      static_cast<float>(j - 3) + kOffsets[2 - k], 0.5f};
    };
    struct Result {
        bool valid;
        Vector uvw;
    };
    std::vector<Result> expected;
    // Unpacks n into tile and point, the reverse of the index the threads compute. For i = 2, j =
    // 1, k = 1 that index is (1 * 7 + 2) * 3 + 1 = 28; back again, 28 / 3 = 9, 9 % 7 = 2, 9 / 7 =
    // 1 and 28 % 3 = 1.
    for (int n = 0; n < kTiles * kTiles * 3; ++n) {
        Result r{false, pointOf(n / 3 % kTiles, n / 3 / kTiles, n % 3)};
        Vector duvw{};
        r.valid = applyPlacement(reference, &r.uvw, &duvw, false);
        expected.push_back(r);
    }
    int validCount = 0;
    for (const Result& r : expected) validCount += r.valid ? 1 : 0;
    // Some points must hit a placed sector and some must miss; otherwise the comparison below
    // would exercise only one of the two outcomes.
    ASSERT_GT(validCount, 0);
    ASSERT_LT(validCount, static_cast<int>(expected.size()));

    const int threadIndices[] = {-1, 0, 1, 2, 3, 4};
    // Sized before the threads start, with one counter per thread. Each thread writes only its own
    // element, so no lock is needed, and the counts are read after the joins.
    std::vector<int> mismatches(std::size(threadIndices), 0);
    std::vector<std::thread> threads;
    for (std::size_t n = 0; n < std::size(threadIndices); ++n) {
        // n is captured by value because the loop changes it while the threads already run. The
        // rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, n] {
            ShadingContext point;
            point.thread = threadIndices[n];
            point.pointFlags = 0;
            // The second round returns to tiles already visited, so a position kept from an
            // earlier tile and used for the wrong one would be counted.
            for (int round = 0; round < 2; ++round) {
                for (int a = 0; a < kTiles; ++a) {
                    for (int b = 0; b < kTiles; ++b) {
                        const int i = n % 2 ? b : a;  // by columns on odd threads
                        const int j = n % 2 ? a : b;
                        for (int k = 0; k < 3; ++k) {
                            const int at = (j * kTiles + i) * 3 + k;
                            const Result& e = expected[static_cast<std::size_t>(at)];
                            point.pointSingle = pointOf(i, j, k);
                            Vector uvw{}, duvw{};
                            // Starts as false, so mapUVW has to set it for a point that hits.
                            bool valid = false;
                            t.mapUVW(point, &uvw, &duvw, &valid, false);
                            // The UVW is compared only for valid points; for the others the flag
                            // is the whole result.
                            if (valid != e.valid ||
                                (valid && (uvw.x != e.uvw.x || uvw.y != e.uvw.y))) {
                                ++mismatches[n];
                            }
                        }
                    }
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (std::size_t n = 0; n < mismatches.size(); ++n) {
        EXPECT_EQ(mismatches[n], 0) << "thread index " << threadIndices[n];
    }
}

}  // namespace
