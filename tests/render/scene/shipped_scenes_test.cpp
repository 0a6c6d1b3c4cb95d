// The scenes shipped in scenes/ render with the sample bitmaps written by our generator: no
// message in the log, no lookup the result cache should have spared.
#include <gtest/gtest.h>

#include "render/scene/scene.h"
#include "tests/render/fixtures.h"

namespace {

TEST(ShippedScenes, RenderWithTheGeneratedSamplesWithoutMessages) {
    const std::string folder = fixtures::scratch("samples");
    samples::writeSamples(folder);
    for (const char* name :
         {"default.json", "noise_animation.json", "shelf.json", "camera_move.json"}) {
        const refhost::SceneDescription scene =
            refhost::loadScene(std::string(KIVO_SCENES_DIR) + "/" + name);
        refhost::MessageLog log(nullptr);
        refhost::RenderSession session(log);
        session.loadPlugin(KIVO_PLUGIN_PATH);
        refhost::RenderOverrides overrides;
        overrides.textureFolder = folder;
        overrides.frames = 2;
        std::vector<refhost::FrameImage> frames;
        const refhost::RenderSummary summary =
            session.render(scene, overrides,
                           [&](int, int, const refhost::FrameImage& f,
                               const refhost::RenderStats&) { frames.push_back(f); });
        ASSERT_EQ(frames.size(), 2u) << name;
        EXPECT_TRUE(log.messages().empty()) << name << ": " << log.messages().front();
        EXPECT_GT(summary.stats.lookups, 0u) << name;
        EXPECT_EQ(summary.stats.repeats, 0u) << name;
        if (std::string(name) == "default.json") {
            // The corner of the last panel lies outside its placed bitmap: the no-UVW colour.
            const KivoUtils::AColor c = frames[0].pixel(scene.width - 40, scene.height - 270);
            EXPECT_NEAR(c.r, 0.6921f, 1e-6f);
            EXPECT_NEAR(c.g, 0.3801f, 1e-6f);
            EXPECT_NEAR(c.b, 0.0331f, 1e-6f);
            EXPECT_GT(summary.stats.hits, 0u);
        }
    }
}

}  // namespace
