// CommonTexture: parameter binding, the colour stage in its three orders, colour bounds and
// gradients. Expected values are worked out by hand from the stage's rules; those that are
// not exact binary fractions are printed by colour_stage_model.py, and a line that quotes one
// names its label in a "model:" tag for CTest to compare.
#include "texture/common/common_texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "host/parameter_list.h"
#include "tests/texture/common/common_fixture.h"
#include "tests/texture/common/test_printers.h"

namespace common_test {
namespace {

using KivoUtils::TextureFloatInterface;
using KivoUtils::TextureInterface;

// --- construction ----------------------------------------------------------------------

TEST(CommonTextureConstruction, EveryParameterReachesItsOwnMember) {
    TestDesc desc;
    TestTexture tex(&desc, 5);
    KivoUtils::KivoParameterList* list = tex.paramList;
    // ASSERT stops the test here when there is no list, because the lines below call through the
    // pointer.
    ASSERT_NE(list, nullptr);

    // The members start at the description's defaults.
    EXPECT_EQ(tex.compatibility_with, 0);
    EXPECT_EQ(tex.alpha_from_intensity, 0);
    EXPECT_EQ(tex.invert, 0);
    // Of the integer switches checked here, this one starts at 1, so a member that was merely
    // zeroed would be noticed. WithoutParameterListKeepsDefaults expects the same 1 when no list
    // exists to supply it.
    EXPECT_EQ(tex.invert_alpha, 1);
    EXPECT_EQ(tex.color_mult, nullptr);
    EXPECT_EQ(tex.nouvw_color, nullptr);
    EXPECT_EQ(tex.alpha_offset, nullptr);

    // Distinct values per row, so that two crossed bindings show.
    ASSERT_TRUE(list->setInt("compatibility_with", 11));
    // The numbers 11 to 14 only have to differ from each other and from the defaults. Nothing is
    // evaluated in this test, so it does not matter that they select no particular behaviour.
    ASSERT_TRUE(list->setInt("alpha_from_intensity", 12));
    ASSERT_TRUE(list->setInt("invert", 13));
    ASSERT_TRUE(list->setInt("invert_alpha", 14));
    CountingColor mult, offset, nouvw;
    CountingFloat alphaMult, alphaOffset;
    ASSERT_TRUE(list->setTexture("color_mult", &mult));
    ASSERT_TRUE(list->setTexture("color_offset", &offset));
    ASSERT_TRUE(list->setTexture("nouvw_color", &nouvw));
    ASSERT_TRUE(list->setTextureFloat("alpha_mult", &alphaMult));
    ASSERT_TRUE(list->setTextureFloat("alpha_offset", &alphaOffset));

    // The members are read directly after the set calls, with no renderBegin in between, so the
    // list has to write into the bound member itself and not hold the value back until a render
    // starts.
    EXPECT_EQ(tex.compatibility_with, 11);
    EXPECT_EQ(tex.alpha_from_intensity, 12);
    EXPECT_EQ(tex.invert, 13);
    EXPECT_EQ(tex.invert_alpha, 14);
    EXPECT_EQ(tex.color_mult, &mult);
    EXPECT_EQ(tex.color_offset, &offset);
    EXPECT_EQ(tex.nouvw_color, &nouvw);
    EXPECT_EQ(tex.alpha_mult, &alphaMult);
    EXPECT_EQ(tex.alpha_offset, &alphaOffset);
}

TEST(CommonTextureConstruction, OutputsParentsAndRenderStateStartBound) {
    TestDesc desc;
    TestTexture tex(&desc, 5);
    // The texture is converted to its colour interface once, so that the checks below compare
    // pointers of one type. The outputs and the parent links are expected to refer to this
    // interface.
    TextureInterface* self = &tex;
    KivoUtils::KivoParameterList* list = tex.paramList;

    EXPECT_EQ(list->outputTexture("color"), self);
    EXPECT_EQ(list->outputTexture("out_transparency"), &tex.transparencyTex);
    EXPECT_EQ(list->outputTextureFloat("out_alpha"), &tex.alphaTex);
    EXPECT_EQ(list->outputTextureFloat("out_intensity"),
              static_cast<TextureFloatInterface*>(&tex.intensityTex));
    // The three derived outputs must point back at the texture that holds them from construction
    // on, since no later call in this test would set the link.
    EXPECT_EQ(tex.transparencyTex.parent, self);
    EXPECT_EQ(tex.alphaTex.parent, self);
    EXPECT_EQ(tex.intensityTex.parent, self);

    EXPECT_EQ(tex.flags, 5);
    // No renderBegin has run yet, so the render state has to be empty: no noise service and a
    // result cache without tables. The caching tests below therefore call renderBegin before they
    // evaluate.
    EXPECT_EQ(tex.noiseService, nullptr);
    EXPECT_EQ(tex.resultCache.tables, nullptr);
    EXPECT_EQ(tex.resultCache.tableCount, 0);
}

// A descriptor without a parameter description gives an instance without a list; the
// texture keeps its member defaults and still answers.
TEST(CommonTextureConstruction, WithoutParameterListKeepsDefaults) {
    TestDesc desc;
    // The description is removed before the texture is built, because the constructor is where the
    // parameter list comes from. The rows member itself stays in the descriptor, unused.
    desc.paramListDesc = nullptr;
    TestTexture tex(&desc);
    EXPECT_EQ(tex.paramList, nullptr);
    EXPECT_EQ(tex.invert_alpha, 1);
    EXPECT_EQ(tex.intensityTex.parent, static_cast<TextureInterface*>(&tex));
    // The expected colour is TestTexture's initial raw colour. With the default switches the stage
    // changes nothing, and the evaluation has to manage without a parameter list and without cache
    // tables.
    EXPECT_EQ(tex.evalColor(contextAt(0, 0, 1)), (AColor{0.2f, 0.4f, 0.6f, 0.8f}));
}

// --- the colour stage --------------------------------------------------------------------

struct StageCase {
    const char* name;
    // Value for "compatibility_with". 0 and 1 select the two orders of inversion and multipliers;
    // the rows with 2 and -1 stand for any other value.
    int mode;
    int invert;
    int invertAlpha;
    int alphaFromIntensity;
    AColor raw;
    // An empty optional means that the parameter is not connected at all, which differs from
    // connecting a black texture: a multiplier of 0 would wipe out the colour, an absent one
    // leaves it alone.
    std::optional<AColor> mult;
    std::optional<AColor> offset;
    std::optional<float> alphaMult;
    std::optional<float> alphaOffset;
    AColor expected;
};

// Marks an unconnected parameter in both tables. It converts to an empty optional of any type, so
// the same word serves the colour, float and bounds columns.
const std::nullopt_t none = std::nullopt;

// clang-format off
// Columns: mode, invert, invert_alpha, alpha_from_intensity, raw colour; then color_mult,
// color_offset, alpha_mult, alpha_offset (none: not connected); then the expected colour.
const StageCase kStageCases[] = {
    {"mode 0 defaults pass the raw colour",
     0, 0, 1, 0, {0.2f, 0.4f, 0.6f, 0.8f}, none, none, none, none,
     {0.2f, 0.4f, 0.6f, 0.8f}},
    {"mode 1 defaults pass the raw colour",
     1, 0, 1, 0, {0.2f, 0.4f, 0.6f, 0.8f}, none, none, none, none,
     {0.2f, 0.4f, 0.6f, 0.8f}},
    {"mode 2 defaults pass the raw colour",
     2, 0, 1, 0, {0.2f, 0.4f, 0.6f, 0.8f}, none, none, none, none,
     {0.2f, 0.4f, 0.6f, 0.8f}},

    // Inversion is max(0, 1 - x): clamped below, never above.
    {"mode 0 invert with alpha",
     0, 1, 1, 0, {0.25f, 0.5f, 1.5f, 0.75f}, none, none, none, none,
     {0.75f, 0.5f, 0.0f, 0.25f}},
    {"mode 0 invert without alpha",
     0, 1, 0, 0, {0.25f, 0.5f, 1.5f, 0.75f}, none, none, none, none,
     {0.75f, 0.5f, 0.0f, 0.75f}},
    {"mode 1 invert with alpha",
     1, 1, 1, 0, {0.25f, 0.5f, 1.5f, 0.75f}, none, none, none, none,
     {0.75f, 0.5f, 0.0f, 0.25f}},
    {"mode 1 invert without alpha",
     1, 1, 0, 0, {0.25f, 0.5f, 1.5f, 0.75f}, none, none, none, none,
     {0.75f, 0.5f, 0.0f, 0.75f}},

    // Where the multipliers act: before the inversion in mode 0, after it in mode 1. The
    // multiplier's own alpha is never used.
    {"mode 0 multiplies, then inverts",
     0, 1, 1, 0, {0.25f, 0.5f, 0.125f, 0.25f}, AColor{2, 2, 2, 9}, none, none, none,
     {0.5f, 0.0f, 0.75f, 0.75f}},
    {"mode 1 inverts, then multiplies",
     1, 1, 1, 0, {0.25f, 0.5f, 0.125f, 0.25f}, AColor{2, 2, 2, 9}, none, none, none,
     {1.5f, 1.0f, 1.75f, 0.75f}},
    {"mode 0 offsets, then inverts to above 1",
     0, 1, 1, 0, {0.25f, 0.5f, 0.125f, 0.25f}, none, AColor{0.5f, -1, 0.25f, 7}, none, none,
     {0.25f, 1.5f, 0.625f, 0.75f}},
    {"mode 1 inverts, then offsets to below 0",
     1, 1, 1, 0, {0.25f, 0.5f, 0.125f, 0.25f}, none, AColor{0.5f, -1, 0.25f, 7}, none, none,
     {1.25f, -0.5f, 1.125f, 0.75f}},
    {"multiplier before offset, in colour and alpha",
     0, 0, 1, 0, {0.25f, 0.5f, 0.125f, 0.25f},
     AColor{2, 4, 0.5f, 9}, AColor{0.5f, 0.25f, -1, 7}, 2.0f, 0.25f,
     {1.0f, 2.25f, -0.9375f, 0.75f}},
    {"mode 0 alpha multiplier and offset, then inversion",
     0, 1, 1, 0, {0.0f, 0.0f, 0.0f, 0.25f}, none, none, 2.0f, 0.25f,
     {1.0f, 1.0f, 1.0f, 0.25f}},
    {"mode 1 inversion, then alpha multiplier and offset",
     1, 1, 1, 0, {0.0f, 0.0f, 0.0f, 0.25f}, none, none, 2.0f, 0.25f,
     {1.0f, 1.0f, 1.0f, 1.75f}},

    // Alpha from intensity: the plain average at the end in mode 0 (the value 2 gives 1),
    // the luminance before the multipliers in mode 1 (any non-zero value).
    {"mode 0 alpha is the intensity",
     0, 0, 1, 1, {1.0f, 0.0f, 0.0f, 0.5f}, none, none, none, none,
     {1.0f, 0.0f, 0.0f, 0.333333343f}},  // [model: intensity (1, 0, 0)]
    {"mode 1 alpha is the luminance",
     1, 0, 1, 1, {1.0f, 0.0f, 0.0f, 0.5f}, none, none, none, none,
     {1.0f, 0.0f, 0.0f, 0.300000012f}},  // [model: luminance (1, 0, 0)]
    {"mode 0 value 2 gives alpha 1",
     0, 0, 1, 2, {1.0f, 0.0f, 0.0f, 0.5f}, none, none, none, none,
     {1.0f, 0.0f, 0.0f, 1.0f}},
    {"mode 1 value 2 is the luminance too",
     1, 0, 1, 2, {1.0f, 0.0f, 0.0f, 0.5f}, none, none, none, none,
     {1.0f, 0.0f, 0.0f, 0.300000012f}},  // [model: luminance (1, 0, 0)]
    {"mode 0 value 3 leaves alpha",
     0, 0, 1, 3, {1.0f, 0.0f, 0.0f, 0.5f}, none, none, none, none,
     {1.0f, 0.0f, 0.0f, 0.5f}},
    {"mode 0 intensity sums left to right",
     0, 0, 1, 1, {0.1f, 0.1f, 0.7f, 0.5f}, none, none, none, none,
     {0.1f, 0.1f, 0.7f, 0.299999982f}},  // [model: intensity (0.1, 0.1, 0.7)]
    {"mode 1 luminance forms products, then sums left to right",
     1, 0, 1, 1, {0.1f, 0.1f, 0.7f, 0.5f}, none, none, none, none,
     {0.1f, 0.1f, 0.7f, 0.166000009f}},  // [model: luminance (0.1, 0.1, 0.7)]
    {"mode 0 intensity of the multiplied and inverted colour replaces alpha",
     0, 1, 1, 1, {0.25f, 0.5f, 0.125f, 0.25f}, AColor{2, 2, 2, 9}, none, 2.0f, none,
     {0.5f, 0.0f, 0.75f, 0.416666657f}},  // [model: mode 0: intensity of inverted (0.5, 1, 0.25)]
    {"mode 1 luminance of the inverted colour, then the alpha multiplier",
     1, 1, 1, 1, {0.25f, 0.5f, 0.125f, 0.25f}, AColor{2, 2, 2, 9}, none, 2.0f, none,
     {1.5f, 1.0f, 1.75f, 1.23249996f}},  // [model: mode 1: luminance (0.75, 0.5, 0.875) times 2]

    // Any other mode leaves out inversion and alpha from intensity, keeps the multipliers.
    {"mode 2 keeps only the multipliers and offsets",
     2, 1, 1, 1, {0.25f, 0.5f, 1.5f, 0.75f}, AColor{2, 2, 2, 1}, none, 2.0f, 0.25f,
     {0.5f, 1.0f, 3.0f, 1.75f}},
    {"mode -1 is another mode too",
     -1, 1, 1, 2, {0.25f, 0.5f, 1.5f, 0.75f}, none, none, none, none,
     {0.25f, 0.5f, 1.5f, 0.75f}},
};
// clang-format on

// Sets the switches and connects the doubles the case names.
struct ConnectedStage {
    // All four doubles are built whether or not the case uses them, with zero values standing in
    // for the empty columns. A double that is not connected below is unknown to the texture, so
    // its call count has to stay 0 and its zero value cannot reach the result.
    ConnectedStage(TestTexture& tex, const StageCase& c)
        : mult(c.mult.value_or(AColor{})),
          offset(c.offset.value_or(AColor{})),
          alphaMult(c.alphaMult.value_or(0.0f)),
          alphaOffset(c.alphaOffset.value_or(0.0f)) {
        KivoUtils::KivoParameterList* list = tex.paramList;
        // The checks are EXPECT and not ASSERT because a fatal gtest assertion returns from the
        // enclosing function with a void return, which a constructor does not allow.
        EXPECT_TRUE(list->setInt("compatibility_with", c.mode));
        EXPECT_TRUE(list->setInt("invert", c.invert));
        EXPECT_TRUE(list->setInt("invert_alpha", c.invertAlpha));
        EXPECT_TRUE(list->setInt("alpha_from_intensity", c.alphaFromIntensity));
        // Leaving the parameter unset is what "none" tests, so the setter must not be called with
        // a placeholder here.
        if (c.mult) {
            EXPECT_TRUE(list->setTexture("color_mult", &mult));
        }
        if (c.offset) {
            EXPECT_TRUE(list->setTexture("color_offset", &offset));
        }
        if (c.alphaMult) {
            EXPECT_TRUE(list->setTextureFloat("alpha_mult", &alphaMult));
        }
        if (c.alphaOffset) {
            EXPECT_TRUE(list->setTextureFloat("alpha_offset", &alphaOffset));
        }
    }
    // The texture is given the addresses of these members, so this object has to stay in place and
    // alive for as long as the texture is evaluated. The atomic counters inside also make it
    // impossible to copy.
    CountingColor mult, offset;
    CountingFloat alphaMult, alphaOffset;
};

TEST(CommonTextureColorStage, Table) {
    for (const StageCase& c : kStageCases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own descriptor, texture and doubles, so that neither switches nor
        // call counts carry over from the row before.
        TestDesc desc;
        TestTexture tex(&desc);
        tex.raw = c.raw;
        ConnectedStage stage(tex, c);
        // The order shows in the rows that double an inverted colour. For raw red 0.25 and
        // multiplier 2, mode 0 gives 1 - 0.25 * 2 = 0.5, while mode 1 gives (1 - 0.25) * 2 = 1.5.
        // For raw green 0.5 the results are 0 and 1.
        EXPECT_EQ(tex.evalColor(contextAt(0, 0, 1)), c.expected);
        // Each connected texture is asked once, and only for what the stage uses.
        EXPECT_EQ(stage.mult.colorCalls, c.mult ? 1 : 0);
        EXPECT_EQ(stage.offset.colorCalls, c.offset ? 1 : 0);
        // The alpha multiplier is expected to be asked even where its result is lost: in the mode
        // 0 row that takes alpha from intensity, the final alpha is (0.5 + 0 + 0.75) / 3 =
        // 0.41666..., with no trace of the factor 2, and the count is still 1.
        EXPECT_EQ(stage.alphaMult.floatCalls, c.alphaMult ? 1 : 0);
        EXPECT_EQ(stage.alphaOffset.floatCalls, c.alphaOffset ? 1 : 0);
    }
}

// No valid UVW: the stage is skipped (inversion, multipliers), nothing is cached, and the
// result is "nouvw_color"'s colour, with its luminance as alpha in mode 1.
TEST(CommonTextureColorStage, NoUvwFallsBackToNouvwColor) {
    struct Case {
        int mode;
        // Empty leaves "nouvw_color" unconnected. The answer is then a grey of 0.5 with alpha 1,
        // also in mode 1, where the luminance step would have lowered the alpha if it applied to
        // this fallback.
        std::optional<AColor> nouvw;
        AColor expected;
    } cases[] = {
        {0, none, {0.5f, 0.5f, 0.5f, 1.0f}},
        {1, none, {0.5f, 0.5f, 0.5f, 1.0f}},
        {2, none, {0.5f, 0.5f, 0.5f, 1.0f}},
        {0, AColor{1.0f, 1.0f, 1.0f, 0.2f}, {1.0f, 1.0f, 1.0f, 0.2f}},
        // [model: luminance (1, 1, 1)]
        {1, AColor{1.0f, 1.0f, 1.0f, 0.2f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        // [model: luminance (0.1, 0.1, 0.7)]
        {1, AColor{0.1f, 0.1f, 0.7f, 0.2f}, {0.1f, 0.1f, 0.7f, 0.166000009f}},
        {2, AColor{1.0f, 1.0f, 1.0f, 0.2f}, {1.0f, 1.0f, 1.0f, 0.2f}},
    };
    // Declared before the renderer that takes its address, so it is destroyed after it.
    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer(&settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << (c.nouvw ? " with" : " without") << " nouvw_color");
        TestDesc desc;
        TestTexture tex(&desc);
        // getMappedColor then clears the valid flag but still returns the raw colour. That colour
        // matches none of the expected values, so a stage that ignored the flag would be noticed.
        tex.rawValid = false;
        tex.raw = AColor{0.25f, 0.5f, 0.75f, 0.5f};
        KivoUtils::KivoParameterList* list = tex.paramList;
        CountingColor nouvw(c.nouvw.value_or(AColor{}));
        CountingColor mult(AColor{2.0f, 2.0f, 2.0f, 2.0f});
        list->setInt("compatibility_with", c.mode);
        // Inversion, alpha from intensity and a multiplier are all switched on so that a stage
        // which runs by mistake changes the result or the multiplier's call count.
        list->setInt("invert", 1);
        list->setInt("alpha_from_intensity", 1);
        list->setTexture("color_mult", &mult);
        if (c.nouvw) list->setTexture("nouvw_color", &nouvw);
        // Before this call the cache has no tables, so the count of two raw colour calls below
        // would say nothing about caching without it.
        tex.renderBegin(&renderer);

        const ShadingContext sc = contextAt(0, 3, 7);
        EXPECT_EQ(tex.evalColor(sc), c.expected);
        // The second call uses the same thread, index and tag, which is exactly what a cached
        // result would answer. It has to reach the raw colour and "nouvw_color" again.
        EXPECT_EQ(tex.evalColor(sc), c.expected);
        EXPECT_EQ(tex.colorCalls, 2) << "a point without UVW is not cached";
        EXPECT_EQ(nouvw.colorCalls, c.nouvw ? 2 : 0);
        // calls() adds up colour, bounds and gradient requests, so 0 rules out every kind of
        // request to the multiplier.
        EXPECT_EQ(mult.calls(), 0);
        // The renderer is shared by all cases while the texture belongs to one, so the render is
        // ended here, before the texture is destroyed.
        tex.renderEnd(&renderer);
    }
}

// Returns the nearest float below x. For a negative x this moves away from zero; next to the
// marker, near -5e17, neighbouring floats are 2^35 apart, so subtracting a small constant would
// leave the value unchanged.
float below(float x) { return std::nextafter(x, -INFINITY); }

// The no-colour marker: mode 0 answers transparent black uncached; other modes go on with
// alpha 0. Here invert is on and alpha_offset gives 0.5.
TEST(CommonTextureColorStage, NoColorMarker) {
    std::uint32_t bits;
    // The bit pattern is copied out so that the marker is compared exactly. The cases below depend
    // on the last bit, because the comparison with the marker is strict: the value itself is still
    // an ordinary alpha and the next float below it is not.
    std::memcpy(&bits, &kNoColorMarker, sizeof bits);
    EXPECT_EQ(bits, 0xDCDE0B6Bu);

    struct Case {
        int mode;
        float rawAlpha;
        AColor expected;
        // Whether the second evaluation at the same point is answered from the cache without
        // asking for the raw colour again.
        bool cached;
    } cases[] = {
        {0, -1e18f, {0.0f, 0.0f, 0.0f, 0.0f}, false},
        {0, below(kNoColorMarker), {0.0f, 0.0f, 0.0f, 0.0f}, false},
        {0, -INFINITY, {0.0f, 0.0f, 0.0f, 0.0f}, false},
        // At the marker itself the stage runs: alpha -5e17 + 0.5, then inverted.
        {0, kNoColorMarker, {0.75f, 0.5f, 0.25f, 5e17f}, true},
        {1, -1e18f, {0.75f, 0.5f, 0.25f, 1.5f}, true},
        {2, -1e18f, {0.25f, 0.5f, 0.75f, 0.5f}, true},
    };
    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer(&settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", raw alpha " << c.rawAlpha);
        TestDesc desc;
        TestTexture tex(&desc);
        tex.raw = AColor{0.25f, 0.5f, 0.75f, c.rawAlpha};
        // The offset makes the path visible twice over: its 0.5 appears in the alpha when the
        // stage runs, and its call count shows whether it was asked at all.
        CountingFloat alphaOffset(0.5f);
        tex.paramList->setInt("compatibility_with", c.mode);
        tex.paramList->setInt("invert", 1);
        tex.paramList->setTextureFloat("alpha_offset", &alphaOffset);
        tex.renderBegin(&renderer);

        const ShadingContext sc = contextAt(0, 0, 1);
        // For raw alpha -1e18, mode 1 continues with alpha 0, inverts it to 1 and adds 0.5 to get
        // 1.5, while mode 2 skips the inversion and gets 0.5. At the marker in mode 0 the added
        // 0.5 is lost in float rounding, and 1 - (-5e17) rounds to 5e17.
        EXPECT_EQ(tex.evalColor(sc), c.expected);
        EXPECT_EQ(tex.evalColor(sc), c.expected);
        EXPECT_EQ(tex.colorCalls, c.cached ? 1 : 2);
        // The condition groups as (mode is 0 and not cached) ? 0 : 1. The transparent answer
        // leaves before the offset is asked; in the other cases the first evaluation asks it once
        // and the second comes from the cache.
        EXPECT_EQ(alphaOffset.floatCalls, c.mode == 0 && !c.cached ? 0 : 1);
        tex.renderEnd(&renderer);
    }
}

// The sign-only bit answers the raw colour, negated when invert is on, before any
// multiplier is asked and without caching; in every mode.
TEST(CommonTextureColorStage, SignOnlyNeverAsksTheMultipliers) {
    struct Case {
        int mode;
        int invert;
        AColor raw;
        // The sign-only answer is a plain negation, not max(0, 1 - x), so colours become negative.
        // Alpha keeps its value although invert_alpha is at its default of 1; the marker in mode 1
        // still turns it into 0.
        AColor expected;
    } cases[] = {
        {0, 1, {0.25f, 0.5f, 1.0f, 0.7f}, {-0.25f, -0.5f, -1.0f, 0.7f}},
        {1, 1, {0.25f, 0.5f, 1.0f, 0.7f}, {-0.25f, -0.5f, -1.0f, 0.7f}},
        {2, 1, {0.25f, 0.5f, 1.0f, 0.7f}, {-0.25f, -0.5f, -1.0f, 0.7f}},
        {0, 0, {0.25f, 0.5f, 1.0f, 0.7f}, {0.25f, 0.5f, 1.0f, 0.7f}},
        // The marker is handled first.
        {0, 1, {0.25f, 0.5f, 1.0f, -1e18f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {1, 1, {0.25f, 0.5f, 1.0f, -1e18f}, {-0.25f, -0.5f, -1.0f, 0.0f}},
    };
    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer(&settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", invert " << c.invert
                                        << ", raw alpha " << c.raw.alpha);
        TestDesc desc;
        TestTexture tex(&desc);
        tex.raw = c.raw;
        // None of these values is neutral, so a multiplier or offset that was applied after all
        // would change the result as well as the call counts.
        CountingColor mult(AColor{2.0f, 2.0f, 2.0f, 2.0f}), offset(AColor{1.0f, 1.0f, 1.0f, 1.0f});
        CountingFloat alphaMult(2.0f), alphaOffset(1.0f);
        KivoUtils::KivoParameterList* list = tex.paramList;
        list->setInt("compatibility_with", c.mode);
        list->setInt("invert", c.invert);
        // Switched on to show that a sign-only answer leaves this step out too: the expected alpha
        // stays 0.7.
        list->setInt("alpha_from_intensity", 1);
        list->setTexture("color_mult", &mult);
        list->setTexture("color_offset", &offset);
        list->setTextureFloat("alpha_mult", &alphaMult);
        list->setTextureFloat("alpha_offset", &alphaOffset);
        tex.renderBegin(&renderer);

        // The flag is part of the context, so the same texture can be asked for signs at one point
        // and for full colours at another.
        const ShadingContext signOnly = contextAt(0, 0, 1, KivoUtils::kContextSignOnly);
        EXPECT_EQ(tex.evalColor(signOnly), c.expected);
        EXPECT_EQ(tex.evalColor(signOnly), c.expected);
        EXPECT_EQ(tex.colorCalls, 2) << "a sign-only answer is not cached";
        // Each count is zero or more, so a sum of 0 means that none of the four was asked for
        // anything.
        EXPECT_EQ(mult.calls() + offset.calls() + alphaMult.calls() + alphaOffset.calls(), 0);
        tex.renderEnd(&renderer);
    }
}

// --- bounds ------------------------------------------------------------------------------

struct BoundsPair {
    // The limits hold per component, so lower need not be the colour of any actual point.
    AColor lower, upper;
};
// The same for the two alpha parameters, which are float textures.
struct FloatPair {
    float lower, upper;
};

// One row of the bounds table, with an interval in place of each colour or factor. The steps do
// not follow the colour stage's order: inversion comes before the multiplier in mode 0 as well. In
// the row "inversion, then intensity, then multiplier", raw red up to 0.75 inverts to a lower
// limit of 0.25, which the multiplier 2 turns into 0.5.
struct BoundsCase {
    const char* name;
    // Unlike in the colour stage, mode 2 does not switch inversion off for bounds: its row expects
    // raw green 0.5 to 0.875 to become 0.125 to 0.5.
    int mode;
    int invert;
    int invertAlpha;
    int alphaFromIntensity;
    BoundsPair raw;
    std::optional<BoundsPair> mult;
    std::optional<BoundsPair> offset;
    std::optional<FloatPair> alphaMult;
    std::optional<FloatPair> alphaOffset;
    // Inversion swaps the roles of the limits, so the expected lower limit comes from the raw
    // upper one. Raw blue 0.75 to 1.5 gives max(0, 1 - 1.5) = 0 and 1 - 0.75 = 0.25.
    BoundsPair expected;
};

// clang-format off
// Columns: mode, invert, invert_alpha, alpha_from_intensity, raw bounds; then the bounds of
// color_mult, color_offset, alpha_mult, alpha_offset (none: not connected); then the
// expected bounds.
const BoundsCase kBoundsCases[] = {
    {"inverting the full range gives the full range",
     0, 1, 1, 0, {{0, 0, 0, 0}, {1, 1, 1, 1}}, none, none, none, none,
     {{0, 0, 0, 0}, {1, 1, 1, 1}}},
    {"connected multiplier bounds",
     0, 1, 1, 0, {{0, 0, 0, 0}, {1, 1, 1, 1}},
     BoundsPair{{-1, -1, -1, 0}, {2, 2, 2, 1}}, none, none, none,
     {{-1, -1, -1, 0}, {2, 2, 2, 1}}},
    {"inverted bounds are reordered, also in mode 2",
     2, 1, 1, 0, {{0.25f, 0.5f, 0.75f, 0.125f}, {0.75f, 0.875f, 1.5f, 0.625f}},
     none, none, none, none,
     {{0.25f, 0.125f, 0.0f, 0.375f}, {0.75f, 0.5f, 0.25f, 0.875f}}},
    {"without invert_alpha the alpha bounds stay",
     1, 1, 0, 0, {{0.25f, 0.5f, 0.75f, 0.125f}, {0.75f, 0.875f, 1.5f, 0.625f}},
     none, none, none, none,
     {{0.25f, 0.125f, 0.0f, 0.125f}, {0.75f, 0.5f, 0.25f, 0.625f}}},
    {"alpha from intensity of each bound, for the value 2 too",
     0, 0, 1, 2, {{0, 0, 0, 0.5f}, {0.75f, 0.75f, 1.5f, 0.5f}}, none, none, none, none,
     {{0, 0, 0, 0}, {0.75f, 0.75f, 1.5f, 1.0f}}},
    {"inversion, then intensity, then multiplier",
     0, 1, 1, 1, {{0, 0, 0, 0}, {0.75f, 0.75f, 1.5f, 1}},
     BoundsPair{{2, 2, 2, 0}, {2, 2, 2, 0}}, none, none, none,
     {{0.5f, 0.5f, 0, 0.166666672f}, {2, 2, 2, 1}}},  // [model: bounds: intensity (0.25, 0.25, 0)]
    {"signed multiplier bounds take the extreme products",
     0, 0, 1, 0, {{-1, 0.5f, 0, 0}, {2, 1, 0, 1}},
     BoundsPair{{-3, 2, -1, 0}, {0.5f, 4, 1, 0}}, none, none, none,
     {{-6, 1, 0, 0}, {3, 4, 0, 1}}},
    {"offset bounds add",
     0, 0, 1, 0, {{0, 0, 0, 0}, {1, 1, 1, 1}},
     none, BoundsPair{{-0.5f, 0, 1, 9}, {0.5f, 0.25f, 2, 9}}, none, none,
     {{-0.5f, 0, 1, 0}, {1.5f, 1.25f, 3, 1}}},
    {"multiplier before offset",
     0, 0, 1, 0, {{0.5f, 0.5f, 0.5f, 0}, {1, 1, 1, 1}},
     BoundsPair{{2, 2, 2, 0}, {2, 2, 2, 0}}, BoundsPair{{1, 1, 1, 0}, {1, 1, 1, 0}}, none, none,
     {{2, 2, 2, 0}, {3, 3, 3, 1}}},
    {"alpha multiplier, then alpha offset",
     0, 0, 1, 0, {{0, 0, 0, 0.25f}, {1, 1, 1, 0.75f}},
     none, none, FloatPair{-2, 0.5f}, FloatPair{0.25f, 1},
     {{0, 0, 0, -1.25f}, {1, 1, 1, 1.375f}}},
};
// clang-format on

TEST(CommonTextureColorBounds, Table) {
    for (const BoundsCase& c : kBoundsCases) {
        SCOPED_TRACE(c.name);
        TestDesc desc;
        TestTexture tex(&desc);
        tex.rawLower = c.raw.lower;
        tex.rawUpper = c.raw.upper;
        CountingColor mult, offset;
        CountingFloat alphaMult, alphaOffset;
        KivoUtils::KivoParameterList* list = tex.paramList;
        list->setInt("compatibility_with", c.mode);
        list->setInt("invert", c.invert);
        list->setInt("invert_alpha", c.invertAlpha);
        list->setInt("alpha_from_intensity", c.alphaFromIntensity);
        if (c.mult) {
            // Only the limits are replaced; the double's own colour stays at zero. Bounds that
            // were worked out from evalColor would therefore come out wrong.
            mult.lower = c.mult->lower;
            mult.upper = c.mult->upper;
            list->setTexture("color_mult", &mult);
        }
        if (c.offset) {
            offset.lower = c.offset->lower;
            offset.upper = c.offset->upper;
            list->setTexture("color_offset", &offset);
        }
        if (c.alphaMult) {
            alphaMult.lower = c.alphaMult->lower;
            alphaMult.upper = c.alphaMult->upper;
            list->setTextureFloat("alpha_mult", &alphaMult);
        }
        if (c.alphaOffset) {
            alphaOffset.lower = c.alphaOffset->lower;
            alphaOffset.upper = c.alphaOffset->upper;
            list->setTextureFloat("alpha_offset", &alphaOffset);
        }

        AColor lower, upper;
        // With signed factors any pairing of limits can be the extreme one. Red -1 to 2 times -3
        // to 0.5 has the products 3, -0.5, -6 and 1, hence -6 to 3. Alpha 0.25 to 0.75 times -2 to
        // 0.5 gives -1.5 to 0.375, and the offset 0.25 to 1 then gives -1.25 to 1.375.
        tex.evalColorBounds(&lower, &upper);
        EXPECT_EQ(lower, c.expected.lower);
        EXPECT_EQ(upper, c.expected.upper);
        EXPECT_EQ(mult.boundsCalls, c.mult ? 1 : 0);
        EXPECT_EQ(alphaOffset.boundsCalls, c.alphaOffset ? 1 : 0);
        // Bounds have to come from the parameters' own bounds calls. Asking for a value at a point
        // would need a shading context, and evalColorBounds is given none.
        EXPECT_EQ(mult.colorCalls + offset.colorCalls + alphaMult.floatCalls, 0);
    }
}

// --- gradients ---------------------------------------------------------------------------

// Raw gradient (1, -2, 0.5) and raw colour (0.25, 0.5, 0) of intensity 0.25; the multiplier
// (0.5, 1, 3) has intensity 1.5 and gradient (4, 0, -8); "nouvw_color"'s gradient is
// (7, 8, 9). In mode 1 with a multiplier: g * 1.5 + (4, 0, -8) * 0.25.
TEST(CommonTextureGradient, Table) {
    struct Case {
        const char* name;
        int mode;
        int invert;
        bool mult;
        // Copied to rawValid, which governs both getMappedColor and getMappedGradient in the
        // double.
        bool valid;
        bool nouvw;
        Vector expected;
    } cases[] = {
        {"mode 0 passes the raw gradient", 0, 0, true, true, false, {1, -2, 0.5f}},
        {"mode 0 negates it for invert", 0, 1, true, true, false, {-1, 2, -0.5f}},
        {"mode 1 negates it for invert", 1, 1, false, true, false, {-1, 2, -0.5f}},
        {"mode 1 mixes in the multiplier", 1, 0, true, true, false, {2.5f, -3, -1.25f}},
        {"mode 1 negates before mixing", 1, 1, true, true, false, {-0.5f, 3, -2.75f}},
        {"mode 2 passes the raw gradient", 2, 1, true, true, false, {1, -2, 0.5f}},
        {"no UVW gives nouvw_color's gradient", 1, 1, true, false, true, {7, 8, 9}},
        {"no UVW and no nouvw_color gives zero", 1, 1, true, false, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDesc desc;
        TestTexture tex(&desc);
        // The alphas 0.4 here and 5 in the multiplier take no part in the intensities: (0.25 + 0.5
        // + 0) / 3 = 0.25 and (0.5 + 1 + 3) / 3 = 1.5. These are plain averages even in mode 1,
        // where the colour stage uses the luminance.
        tex.raw = AColor{0.25f, 0.5f, 0.0f, 0.4f};
        tex.rawGradient = Vector{1.0f, -2.0f, 0.5f};
        tex.rawValid = c.valid;
        CountingColor mult(AColor{0.5f, 1.0f, 3.0f, 5.0f});
        mult.gradient = Vector{4.0f, 0.0f, -8.0f};
        CountingColor nouvw(AColor{0.5f, 0.5f, 0.5f, 1.0f});
        nouvw.gradient = Vector{7.0f, 8.0f, 9.0f};
        KivoUtils::KivoParameterList* list = tex.paramList;
        list->setInt("compatibility_with", c.mode);
        list->setInt("invert", c.invert);
        if (c.mult) list->setTexture("color_mult", &mult);
        if (c.nouvw) list->setTexture("nouvw_color", &nouvw);

        // With invert in mode 1 the raw gradient becomes (-1, 2, -0.5), times 1.5 is (-1.5, 3,
        // -0.75), plus (4, 0, -8) * 0.25 is (-0.5, 3, -2.75). The weight 0.25 is that of the raw
        // colour before inversion; the inverted colour would weigh 0.75.
        EXPECT_EQ(tex.evalGradient(contextAt(0, 0, 1)), c.expected);
        // The product rule needs the colours of both factors, so the raw colour and the multiplier
        // are asked only when a multiplier is really mixed in. In the other rows the gradient has
        // to come without any colour call.
        const bool mixes = c.valid && c.mode == 1 && c.mult;
        EXPECT_EQ(mult.gradientCalls, mixes ? 1 : 0);
        EXPECT_EQ(mult.colorCalls, mixes ? 1 : 0);
        EXPECT_EQ(tex.colorCalls, mixes ? 1 : 0);
        // The row that connects "nouvw_color" is also one without valid UVW, so the connection
        // alone decides the expected count.
        EXPECT_EQ(nouvw.gradientCalls, c.nouvw ? 1 : 0);
    }
}

// The interplay of the gradient's raw colour with the result cache: the raw colour is asked
// afresh even where the colour of the point is cached.
TEST(CommonTextureGradient, AsksTheRawColourPastTheCache) {
    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer(&settings);
    TestDesc desc;
    TestTexture tex(&desc);
    CountingColor mult(AColor{0.5f, 1.0f, 3.0f, 5.0f});
    mult.gradient = Vector{4.0f, 0.0f, -8.0f};
    tex.paramList->setInt("compatibility_with", 1);
    tex.paramList->setInt("invert", 1);
    tex.paramList->setTexture("color_mult", &mult);
    // Needed for this test to mean anything: only with the cache set up can evalColor leave a
    // stored colour that the gradient might pick up by mistake.
    tex.renderBegin(&renderer);

    const ShadingContext sc = contextAt(0, 0, 1);
    tex.raw = AColor{1.0f, 1.0f, 1.0f, 1.0f};
    // The result is ignored; the call is there to store a colour for this point while the raw
    // colour is still white.
    tex.evalColor(sc);
    tex.raw = AColor{0.25f, 0.5f, 0.0f, 0.4f};
    // The gradient must use the new raw colour of intensity 0.25. A weight of 1 from the earlier
    // white would give (2.5, 3, -8.75), and the cached stage result, white inverted to black,
    // would weigh 0 and give (-1.5, 3, -0.75).
    EXPECT_EQ(tex.evalGradient(sc), (Vector{-0.5f, 3.0f, -2.75f}));
    // One call comes from evalColor and one from evalGradient, which confirms that the gradient
    // asked for the raw colour itself.
    EXPECT_EQ(tex.colorCalls, 2);
    tex.renderEnd(&renderer);
}

}  // namespace
}  // namespace common_test
