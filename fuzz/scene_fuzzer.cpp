// Feeds the reference host's scene loader with arbitrary text and renders what it accepts: a
// scene that parses is set up (classes, parameters, connections, generators, objects) with
// the built plug-in loaded, and rendered at a few pixels for a frame or two on one thread.
//
// Whatever the text, the loader either answers a scene or raises a HostError that says what is
// wrong; set-up refuses what it cannot build with a HostError too, and a render of what it
// built ends without any exception.
#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "render/engine/host_error.h"
#include "render/engine/message_log.h"
#include "render/engine/render_session.h"
#include "render/scene/scene.h"

namespace {

// The fuzzed scene is rendered this small: large enough for several objects and samples to
// overlap, small enough for thousands of inputs a second.
constexpr int kMaxSide = 6;
constexpr int kMaxSamples = 2;
constexpr int kMaxFrames = 2;

// The bitmaps that seed scenes name, written once into a folder of the fuzzer's own.
constexpr const char* kBitmaps[] = {"a.png", "b.tif", "c.exr"};

struct Host {
    refhost::MessageLog log{nullptr};
    refhost::RenderSession session{log};
    std::string textureFolder;
};

Host* host = nullptr;

[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "scene_fuzzer: %s: %s\n", what, detail);
    std::abort();
}

// Small bitmaps of two, three and four channels, so that lookups meet alpha and its absence.
void writeBitmaps(const std::string& folder) {
    int channels = 2;
    for (const char* name : kBitmaps) {
        const std::string path = folder + "/" + name;
        constexpr int kSide = 4;
        OIIO::ImageSpec format(kSide, kSide, channels, OIIO::TypeDesc::UINT8);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kSide * kSide * channels));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<unsigned char>(i * 37 + static_cast<std::size_t>(channels));
        }
        auto out = OIIO::ImageOutput::create(path);
        if (!out || !out->open(path, format) ||
            !out->write_image(OIIO::TypeDesc::UINT8, pixels.data())) {
            fail("cannot write a bitmap", path.c_str());
        }
        out->close();
        ++channels;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host = new Host;
    char folder[] = "/tmp/kivo-scene-fuzzer-XXXXXX";
    if (!::mkdtemp(folder)) fail("cannot make a folder", folder);
    host->textureFolder = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(host->textureFolder, ignored);
    });
    writeBitmaps(host->textureFolder);
    try {
        host->session.loadPlugin(KIVO_PLUGIN_PATH);
    } catch (const std::exception& e) {
        fail("cannot load the plug-in", e.what());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    refhost::SceneDescription scene;
    try {
        scene = refhost::parseScene(text, "fuzz.json", "/nonexistent");
    } catch (const refhost::HostError&) {
        return 0;  // refused with a message: what the loader is for
    }
    // Any other exception passes out and is a finding.

    scene.width = std::min(scene.width, kMaxSide);
    scene.height = std::min(scene.height, kMaxSide);
    scene.samples = std::min(scene.samples, kMaxSamples);
    scene.frames = std::min(scene.frames, kMaxFrames);
    refhost::RenderOverrides overrides;
    overrides.threads = 1;
    // Bitmaps come from the fuzzer's folder only, whatever folder the scene names.
    overrides.textureFolder = host->textureFolder;
    try {
        host->session.render(scene, overrides, nullptr);
    } catch (const refhost::HostError& e) {
        // Set-up refuses a scene it cannot build, naming the file; a render that was set up
        // must not fail, which the render threads report without it.
        const std::string what = e.what();
        if (what.rfind("fuzz.json: ", 0) != 0) fail("a render failed", e.what());
    }
    return 0;
}
