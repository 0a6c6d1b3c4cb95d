// The derived outputs "out_transparency", "out_alpha" and "out_intensity", reached as a host
// reaches them: through the texture's output parameters.
#include "texture/common/output_textures.h"

#include <gtest/gtest.h>

#include "host/parameter_list.h"
#include "tests/texture/common/common_fixture.h"
#include "tests/texture/common/test_printers.h"

namespace common_test {
namespace {

using KivoUtils::TextureFloatInterface;
using KivoUtils::TextureInterface;

// A texture in mode 0 with its defaults, so that its colour and bounds are the raw ones.
class DerivedOutputs : public testing::Test {
protected:
    // The four outputs are looked up by name on the texture's own parameter list, so the tests
    // query the same objects that a host would be handed.
    DerivedOutputs()
        : tex(&desc),
          color(tex.paramList->outputTexture("color")),
          transparency(tex.paramList->outputTexture("out_transparency")),
          alpha(tex.paramList->outputTextureFloat("out_alpha")),
          intensity(tex.paramList->outputTextureFloat("out_intensity")) {}

    // The order of these members matters: C++ initialises them as declared, whatever the
    // initialiser list says. The description must exist before the texture that takes its address,
    // and the texture before the pointers fetched from its parameter list.
    TestDesc desc;
    TestTexture tex;
    TextureInterface* color;
    TextureInterface* transparency;
    TextureFloatInterface* alpha;
    TextureFloatInterface* intensity;
};

// The transparency puts 1 - alpha in its three colour channels and 1 in its own alpha. Nothing is
// clamped: a parent alpha of 1.5 gives -0.5, and -0.5 gives 1.5. The intensity is the plain mean
// of the colour channels, signs included: (2 + 4 - 3) / 3 = 1. Its literal 0.299999982 holds the
// float rounding of (0.1 + 0.1 + 0.7) / 3, because the comparison is exact.
TEST_F(DerivedOutputs, ValuesFromTheParentColour) {
    const struct {
        AColor parent;
        AColor transparency;
        float alpha;
        float intensity;
    } cases[] = {
        // [model: intensity (0.25, 0.5, 0.75)]
        {{0.25f, 0.5f, 0.75f, 0.25f}, {0.75f, 0.75f, 0.75f, 1.0f}, 0.25f, 0.5f},
        {{0.25f, 0.5f, 0.75f, 1.5f}, {-0.5f, -0.5f, -0.5f, 1.0f}, 1.5f, 0.5f},
        {{0.25f, 0.5f, 0.75f, -0.5f}, {1.5f, 1.5f, 1.5f, 1.0f}, -0.5f, 0.5f},
        // [model: intensity (0.1, 0.1, 0.7)]
        {{0.1f, 0.1f, 0.7f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, 0.299999982f},
        {{2.0f, 4.0f, -3.0f, 0.5f}, {0.5f, 0.5f, 0.5f, 1.0f}, 0.5f, 1.0f},
    };
    // Each case asks at the same point, thread and tag while the parent colour changes underneath.
    // That works only because no render has begun, so no stored result from the previous case can
    // answer.
    for (const auto& c : cases) {
        SCOPED_TRACE("parent colour " + testing::PrintToString(c.parent));
        tex.raw = c.parent;
        const ShadingContext sc = contextAt(0, 0, 1);
        EXPECT_EQ(transparency->evalColor(sc), c.transparency);
        EXPECT_EQ(alpha->evalFloat(sc), c.alpha);
        EXPECT_EQ(intensity->evalFloat(sc), c.intensity);
    }
}

TEST_F(DerivedOutputs, BoundsFromTheParentBounds) {
    const struct {
        AColor lower, upper;
        float intensityLower, intensityUpper;
    } cases[] = {
        {{0, 0, 0, 0}, {1, 1, 1, 1}, 0.0f, 1.0f},
        // The transparency reports the parent's colour bounds, not 1 - alpha.
        // [model: intensity (0.2, 0.4, 0.6); intensity (0.8, 0.8, 0.8)]
        {{0.2f, 0.4f, 0.6f, 0.1f}, {0.8f, 0.8f, 0.8f, 0.9f}, 0.400000006f, 0.800000012f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("parent lower bound " + testing::PrintToString(c.lower));
        tex.rawLower = c.lower;
        tex.rawUpper = c.upper;
        AColor lower, upper;
        transparency->evalColorBounds(&lower, &upper);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
        // No case expects -1, so a bounds call that wrote nothing would show. The intensity call
        // then starts from the alpha bounds; the second case tells the two apart, with 0.1 to 0.9
        // for alpha against 0.4 to 0.8 for intensity.
        float lo = -1.0f, up = -1.0f;
        alpha->evalFloatBounds(&lo, &up);
        EXPECT_EQ(lo, c.lower.alpha);
        EXPECT_EQ(up, c.upper.alpha);
        intensity->evalFloatBounds(&lo, &up);
        EXPECT_EQ(lo, c.intensityLower);
        EXPECT_EQ(up, c.intensityUpper);
    }
}

TEST_F(DerivedOutputs, GradientsFromTheParentGradient) {
    tex.rawGradient = Vector{1.0f, -2.0f, 0.5f};
    const ShadingContext sc = contextAt(0, 0, 1);
    // The transparency falls as its parent rises, so it returns the parent's gradient negated,
    // while the intensity passes it on unchanged. Each asks the parent once, which makes the count
    // of 2 below.
    EXPECT_EQ(transparency->evalGradient(sc), (Vector{-1.0f, 2.0f, -0.5f}));
    EXPECT_EQ(intensity->evalFloatGradient(sc), (Vector{1.0f, -2.0f, 0.5f}));
    EXPECT_EQ(tex.gradientCalls, 2);
    EXPECT_EQ(alpha->evalFloatGradient(sc), (Vector{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(tex.gradientCalls, 2) << "out_alpha's gradient does not ask the parent";
}

// The interplay of the outputs with the result cache: asking several outputs at one point,
// thread and tag runs the parent's colour stage once.
TEST_F(DerivedOutputs, SeveralOutputsAtOnePointRunTheStageOnce) {
    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer(&settings);
    // The result cache exists only from render begin to render end. Without this call each of the
    // four queries below would run the colour stage again.
    tex.renderBegin(&renderer);
    const ShadingContext sc = contextAt(0, 2, 8);
    color->evalColor(sc);
    alpha->evalFloat(sc);
    intensity->evalFloat(sc);
    transparency->evalColor(sc);
    EXPECT_EQ(tex.colorCalls, 1);
    // Only the tag differs from the context above, 9 instead of 8, so the entry stored for tag 8
    // must not answer.
    alpha->evalFloat(contextAt(0, 2, 9));
    EXPECT_EQ(tex.colorCalls, 2) << "another tag is another evaluation";
    tex.renderEnd(&renderer);
}

TEST_F(DerivedOutputs, InterfaceIdentities) {
    // The intensity output implements two interfaces, each a separate base with its own identity.
    // The cast picks the real-time one; both must name the same plug-in as owner, whereas the
    // transparency and alpha outputs name none.
    PluginInterface* intensityRt = static_cast<KivoUtils::RTTexInterface*>(&tex.intensityTex);
    PluginBase* intensityPlugin = &tex.intensityTex;
    const struct {
        PluginInterface* iface;
        KivoUtils::PluginId id;
        PluginBase* owner;
        const char* name;
    } cases[] = {
        {transparency, 0x77780002ull, nullptr, "EXT_TEXTURE"},
        {alpha, 0x7782F8E5ull, nullptr, "EXT_TEXTURE_FLOAT"},
        {intensity, 0x7782F8E5ull, intensityPlugin, "EXT_TEXTURE_FLOAT"},
        {intensityRt, 0x77CFFFA6ull, intensityPlugin, "EXT_RTTEX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.iface->interfaceId(), c.id);
        EXPECT_EQ(c.iface->ownerPlugin(), c.owner);
        EXPECT_STREQ(c.iface->interfaceName(), c.name);
    }
}

// The intensity output answers its two interfaces and nothing else, not even what is
// attached to it.
TEST_F(DerivedOutputs, IntensityAnswersOnlyItsOwnInterfaces) {
    struct Extra : PluginInterface {
        KivoUtils::PluginId interfaceId() override { return 0x12345678ull; }
        PluginBase* ownerPlugin() override { return nullptr; }
    } extra;
    CommonIntensTex& intens = tex.intensityTex;
    intens.attachInterface(&extra, 0);
    EXPECT_EQ(intens.findInterface(0x7782F8E5ull), intensity);
    EXPECT_EQ(intens.findInterface(0x77CFFFA6ull),
              static_cast<KivoUtils::RTTexInterface*>(&intens));
    // The low 32 bits equal the float texture's id and only bit 32 is added, so a lookup that
    // narrowed the id to 32 bits would wrongly match.
    EXPECT_EQ(intens.findInterface(0x000000017782F8E5ull), nullptr);
    EXPECT_EQ(intens.findInterface(0x77780002ull), nullptr);
    EXPECT_EQ(intens.findInterface(0x12345678ull), nullptr);
    // The attached object is local to this test body, while the texture belongs to the fixture and
    // outlives it, so it is taken off first.
    intens.detachInterface(&extra);
}

// A real-time description sink that records what it is asked.
struct RtSink : KivoUtils::RTTexInterface {
    PluginBase* ownerPlugin() override { return nullptr; }
    void* realtimeData() override { return nullptr; }
    void setRealtimeData(void*) override {}
    int fillDescriptor(const char* a1, const char* a2, const char* kind, void* a4,
                       void* a5) override {
        ++calls;
        // Only the pointers are kept, not copies of the text, so the strings must still be alive
        // when a test reads them after the call.
        got1 = a1;
        got2 = a2;
        gotKind = kind;
        got4 = a4;
        got5 = a5;
        // This differs from the 1 that the intensity output returns after forwarding, which shows
        // that the sink's answer is not passed back.
        return 0;
    }
    int calls = 0;
    const char *got1 = nullptr, *got2 = nullptr, *gotKind = nullptr;
    void *got4 = nullptr, *got5 = nullptr;
};

TEST_F(DerivedOutputs, FillDescriptorOnlyForMaterialDescriptor) {
    RtSink sink;
    // The sink hangs on the parent texture, not on the intensity output, so a call can reach it
    // only by way of the parent's plug-in.
    tex.attachInterface(&sink, 0);
    CommonIntensTex& intens = tex.intensityTex;
    // The near misses change the case of the first or last letter, drop a letter or add a space:
    // the match is exact, and an empty or null kind is refused too. The cast on the null lets the
    // list deduce one element type.
    for (const char* kind : {"materialDescriptor", "MaterialDescriptoR", "MaterialDescripto",
                             "MaterialDescriptor ", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(intens.fillDescriptor("a", "b", kind, nullptr, nullptr), 0)
            << (kind ? kind : "(null)");
    }
    EXPECT_EQ(sink.calls, 0);

    int four = 4, five = 5;
    // The caller's "a" and "b" are replaced by "color" and an empty string, while the kind and
    // both pointers arrive unchanged.
    EXPECT_EQ(intens.fillDescriptor("a", "b", "MaterialDescriptor", &four, &five), 1);
    ASSERT_EQ(sink.calls, 1);
    EXPECT_STREQ(sink.got1, "color");
    EXPECT_STREQ(sink.got2, "");
    EXPECT_STREQ(sink.gotKind, "MaterialDescriptor");
    EXPECT_EQ(sink.got4, &four);
    EXPECT_EQ(sink.got5, &five);
    tex.detachInterface(&sink);
}

// The 1 means that the kind was recognised, not that anyone received the request.
TEST_F(DerivedOutputs, FillDescriptorWithoutRtParentAnswersOne) {
    EXPECT_EQ(tex.intensityTex.fillDescriptor("a", "b", "MaterialDescriptor", nullptr, nullptr), 1);

    // A parent that belongs to no plug-in, and no parent at all.
    CountingColor ownerless;
    CommonIntensTex loose;
    EXPECT_EQ(loose.fillDescriptor("a", "b", "MaterialDescriptor", nullptr, nullptr), 1);
    loose.parent = &ownerless;
    EXPECT_EQ(loose.fillDescriptor("a", "b", "MaterialDescriptor", nullptr, nullptr), 1);
    EXPECT_EQ(ownerless.calls(), 0);
}

// Sub-textures without a parent answer as a parent of zeros would.
TEST(DerivedOutputsWithoutParent, AnswerNeutralValues) {
    CommonTransparencyTex transparency;
    CommonAlphaTex alpha;
    CommonIntensTex intensity;
    const ShadingContext sc = contextAt(0, 0, 1);
    // With no parent the alpha counts as 0, so each colour channel is 1 - 0 = 1.
    EXPECT_EQ(transparency.evalColor(sc), (AColor{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(transparency.evalGradient(sc), (Vector{0.0f, 0.0f, 0.0f}));
    // Starting from 9 proves that the call writes zeros rather than leaving its outputs untouched.
    AColor lower{9, 9, 9, 9}, upper{9, 9, 9, 9};
    transparency.evalColorBounds(&lower, &upper);
    EXPECT_EQ(lower, (AColor{0, 0, 0, 0}));
    EXPECT_EQ(upper, (AColor{0, 0, 0, 0}));
    EXPECT_EQ(alpha.evalFloat(sc), 0.0f);
    EXPECT_EQ(intensity.evalFloat(sc), 0.0f);
    float lo = 9, up = 9;
    intensity.evalFloatBounds(&lo, &up);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(up, 0.0f);
}

}  // namespace
}  // namespace common_test
