// Mapping through the loaded plug-in: the UVW generator looked up at every frame begin, the
// message when there is none, and the gradient taken back through the generator's transform.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/renderer.h"
#include "host/texture_interfaces.h"
#include "tests/harness/event_log.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/recording_bitmap_buffer.h"
#include "tests/harness/recording_message_log.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_plugin_host.h"
#include "tests/harness/test_renderer.h"
#include "tests/harness/test_shading_context.h"
#include "tests/harness/test_uvw_generator.h"

namespace {

using harness::TestShadingContext;
using KivoUtils::AColor;
using KivoUtils::Matrix;
using KivoUtils::Vector;

const char* const kNoGenerator = "[CommonMappedTexture] No uvw generator specified.\n";

class MappingHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << library.error();
        PluginDesc* desc = library.findPluginDesc("TexCustomBitmap");
        ASSERT_NE(desc, nullptr);
        texture = std::make_unique<harness::ScopedInstance>(desc);
        tex = texture->find<KivoUtils::TextureInterface>(KivoUtils::EXT_TEXTURE);
        plugin = texture->plugin();
        ASSERT_NE(tex, nullptr);
        ASSERT_NE(plugin, nullptr);
    }

    Vector gradientAt(Vector uvw, Vector duvw) {
        TestShadingContext sc(&renderer, &wood, uvw, duvw);
        return tex->evalGradient(sc);
    }

    // Declared first so that the plug-in stays loaded until every object it made is gone.
    harness::PluginLibrary library;
    harness::EventLog events;
    harness::BitmapBufferDesc bitmapClass{&events};
    harness::RecordingMessageLog log;
    harness::TestRenderer renderer{2, &bitmapClass, &events, &log};
    harness::TestUvwGenerator uvwgen{&events};
    harness::TestAttributeSource wood{"wood.png"};
    std::unique_ptr<harness::ScopedInstance> texture;
    KivoUtils::TextureInterface* tex = nullptr;
    KivoUtils::KivoPluginInterface* plugin = nullptr;
};

TEST_F(MappingHost, WithoutAGeneratorEveryFrameSaysSoAndNoPointHasAUvw) {
    plugin->renderBegin(&renderer);
    for (int frame = 1; frame <= 3; ++frame) {
        plugin->frameBegin(&renderer);
        EXPECT_EQ(log.messages.size(), static_cast<std::size_t>(frame));
        TestShadingContext sc(&renderer, &wood, {0.25f, 0.5f, 0.0f});
        const AColor c = tex->evalColor(sc);
        // No valid UVW: the colour stage answers the default "nouvw_color".
        EXPECT_EQ(c.r, 0.5f);
        EXPECT_EQ(c.g, 0.5f);
        EXPECT_EQ(c.b, 0.5f);
        EXPECT_EQ(c.alpha, 1.0f);
        plugin->frameEnd(&renderer);
    }
    plugin->renderEnd(&renderer);
    for (const std::string& message : log.messages) EXPECT_EQ(message, kNoGenerator);
    // Nothing was sampled, so no bitmap was bound.
    EXPECT_EQ(bitmapClass.createdCount(), 0);
}

TEST_F(MappingHost, WithAGeneratorItsUvwReachesTheSamplerAndNothingIsSaid) {
    ASSERT_TRUE(texture->params()->setPlugin("uvwgen", &uvwgen));
    plugin->renderBegin(&renderer);
    plugin->frameBegin(&renderer);
    TestShadingContext sc(&renderer, &wood, {0.25f, 0.75f, 0.5f});
    const AColor c = tex->evalColor(sc);
    plugin->frameEnd(&renderer);
    EXPECT_TRUE(log.messages.empty());
    ASSERT_EQ(bitmapClass.createdCount(), 1);
    const std::vector<harness::SamplerCall> calls = bitmapClass.created()[0]->lookups();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].u, 0.25f);
    EXPECT_EQ(calls[0].v, 0.75f);
    EXPECT_EQ(c.r, 0.125f);  // the double's colour at u = 0.25 is 0.5 u
    EXPECT_EQ(c.alpha, 0.75f);
    plugin->renderEnd(&renderer);
}

TEST_F(MappingHost, TheGradientGoesBackThroughTheGeneratorsTransform) {
    ASSERT_TRUE(texture->params()->setPlugin("uvwgen", &uvwgen));
    plugin->renderBegin(&renderer);
    plugin->frameBegin(&renderer);
    const Vector p{0.25f, 0.5f, 0.0f};
    const Vector d{0.1f, 0.1f, 0.0f};

    // Without a transform: the bitmap's intensity grows by 0.5 per unit of u.
    const Vector raw = gradientAt(p, d);
    EXPECT_NEAR(raw.x, -0.005f, 1e-9);
    EXPECT_EQ(raw.y, 0.0f);

    struct Case {
        const char* name;
        Matrix transform;
        Vector expected;
    } cases[] = {
        // A pure scale: its inverse's columns normalise to the unit axes.
        {"diag(2, 4, 8)", {{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}}, raw},
        // Exchanging u and v exchanges the gradient's components.
        {"u and v exchanged", {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}}, {raw.y, raw.x, raw.z}},
        // A singular matrix has the zero matrix as its inverse.
        {"singular", {{{1, 2, 0}, {2, 4, 0}, {0, 0, 1}}}, {0.0f, 0.0f, 0.0f}},
    };
    uvwgen.hasTransform = true;
    for (const Case& c : cases) {
        uvwgen.transform = c.transform;
        const Vector g = gradientAt(p, d);
        EXPECT_EQ(g.x, c.expected.x) << c.name;
        EXPECT_EQ(g.y, c.expected.y) << c.name;
        EXPECT_EQ(g.z, c.expected.z) << c.name;
    }
    plugin->frameEnd(&renderer);
    plugin->renderEnd(&renderer);
}

// A host plug-in that answers EXT_TEXTURE like a generator would, but also EXT_TEXTURE_FLOAT,
// which no generator has: a float texture whose EXT_TEXTURE face is a colour texture. Calling
// it as a generator would be counted.
class FloatTexturePlugin final : public PluginBase {
public:
    PluginInterface* findInterface(KivoUtils::PluginId id) override {
        if (id == KivoUtils::EXT_TEXTURE || id == KivoUtils::EXT_TEXTURE_FLOAT) return &face;
        return PluginBase::findInterface(id);
    }

private:
    class Face final : public KivoUtils::TextureFloatInterface {
    public:
        PluginBase* ownerPlugin() override { return nullptr; }
        float evalFloat(const KivoUtils::ShadingContext&) override { return 0.0f; }
        void evalFloatBounds(float* lower, float* upper) override { *lower = *upper = 0.0f; }
    };
    Face face;
};

// A texture on "uvwgen": its EXT_TEXTURE interface is no generator, and calling it as one
// corrupts the caller. It is refused at every frame begin with one line, and the texture
// shades as without a generator.
TEST_F(MappingHost, ATextureOnUvwgenIsRefusedAndNeverCalledAsAGenerator) {
    harness::ScopedInstance other(library.findPluginDesc("TexCustomBitmap"));
    ASSERT_NE(other.get(), nullptr);
    ASSERT_TRUE(other.params()->setPlugin("uvwgen", &uvwgen));
    FloatTexturePlugin floatTexture;
    const std::string ownClass =
        "[CommonMappedTexture] TexCustomBitmap connected to uvwgen is a texture, not a uvw "
        "generator.\n";
    const std::string aTexture =
        "[CommonMappedTexture] The plug-in connected to uvwgen answers EXT_TEXTURE_FLOAT or "
        "EXT_RTTEX, so it is a texture, not a uvw generator.\n";
    struct Case {
        const char* name;
        PluginBase* connected;
        const std::string& line;
    } cases[] = {
        {"another TexCustomBitmap", other.get(), ownClass},
        {"the texture itself", texture->get(), ownClass},
        {"a float texture", &floatTexture, aTexture},
    };
    for (const Case& c : cases) {
        log.messages.clear();
        ASSERT_TRUE(texture->params()->setPlugin("uvwgen", c.connected)) << c.name;
        plugin->renderBegin(&renderer);
        for (int frame = 0; frame < 2; ++frame) {
            plugin->frameBegin(&renderer);
            TestShadingContext sc(&renderer, &wood, {0.25f, 0.5f, 0.0f}, {0.1f, 0.1f, 0.0f});
            for (int filtering = 0; filtering < 2; ++filtering) {
                sc.filtering = filtering;
                const AColor color = tex->evalColor(sc);
                EXPECT_EQ(color.r, 0.5f) << c.name;
                EXPECT_EQ(color.alpha, 1.0f) << c.name;
                const Vector g = tex->evalGradient(sc);
                EXPECT_EQ(g.x, 0.0f) << c.name;
            }
            plugin->frameEnd(&renderer);
        }
        plugin->renderEnd(&renderer);
        EXPECT_EQ(log.messages, (std::vector<std::string>{c.line, c.line})) << c.name;
    }
    EXPECT_EQ(bitmapClass.createdCount(), 0);
}

}  // namespace
