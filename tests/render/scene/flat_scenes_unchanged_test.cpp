// The scenes of the image plane (rectangles and discs, no camera) render to the same bits as
// they did before the renderer learnt 3D geometry: every frame of each shipped scene and of each
// stored fuzzer scene that renders, digested with FNV-1a over the frame buffer's floats.
// KIVO_PRINT_DIGESTS=1 prints the table as the build at hand renders it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/scene/scene.h"
#include "tests/render/fixtures.h"

namespace {

struct FlatScene {
    const char* path;  // below the checkout's root
    std::uint64_t digest;
};

// Taken from the renderer as it stood before the 3D work (commit cf19674).
const FlatScene kFlatScenes[] = {
    {"scenes/default.json", 0xb0e9e16b59145034ull},
    {"scenes/noise_animation.json", 0xeb4f0d0f22ed8c79ull},
    {"fuzz/corpus/scene_fuzzer/color_spaces.json", 0x78c5379e63c13d25ull},
    {"fuzz/corpus/scene_fuzzer/connections.json", 0x6cf536748f7f2585ull},
    {"fuzz/corpus/scene_fuzzer/default_scene.json", 0x493b41fcb23c23d2ull},
    {"fuzz/corpus/scene_fuzzer/every_parameter.json", 0xe362b1c7e7944bf5ull},
    {"fuzz/corpus/scene_fuzzer/minimal.json", 0xbad9860f72d92325ull},
    {"fuzz/corpus/scene_fuzzer/one_texture.json", 0x78c5379e63c13d25ull},
    {"fuzz/corpus/scene_fuzzer/out_of_range.json", 0x25b1786c08ce2f25ull},
};

std::uint64_t digestOf(const refhost::FrameImage& frame, std::uint64_t hash) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.rgba.data());
    const std::size_t n = frame.rgba.size() * sizeof(float);
    for (std::size_t i = 0; i < n; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

TEST(FlatScenes, RenderToTheSameBitsAsBefore3D) {
    const std::string samplesFolder = fixtures::scratch("flat_samples");
    samples::writeSamples(samplesFolder);
    const bool print = std::getenv("KIVO_PRINT_DIGESTS") != nullptr;
    for (const FlatScene& s : kFlatScenes) {
        const refhost::SceneDescription scene =
            refhost::loadScene(std::string(KIVO_SOURCE_DIR) + "/" + s.path);
        refhost::MessageLog log(nullptr);
        refhost::RenderSession session(log);
        session.loadPlugin(KIVO_PLUGIN_PATH);
        refhost::RenderOverrides overrides;
        overrides.textureFolder = samplesFolder;
        overrides.threads = 4;
        std::uint64_t digest = 0xcbf29ce484222325ull;
        int frames = 0;
        session.render(scene, overrides,
                       [&](int, int, const refhost::FrameImage& f, const refhost::RenderStats&) {
                           digest = digestOf(f, digest);
                           ++frames;
                       });
        EXPECT_EQ(frames, scene.frames) << s.path;
        if (print)
            std::printf("    {\"%s\", 0x%016llxull},\n", s.path,
                        static_cast<unsigned long long>(digest));
        EXPECT_EQ(digest, s.digest) << s.path;
    }
}

}  // namespace
