// Feeds the reference host's scene loader with arbitrary text and renders what it accepts: a
// scene that parses is set up (classes, parameters, connections, generators, objects; with a
// camera, shapes and the meshes of the fuzzer's own files, placed in the ray tracer) with the
// built plug-in loaded, and rendered at a few pixels for a frame or two on one thread.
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

// Mesh files beside them, which scenes with a camera name by these names: a quad with UVs in
// two groups, and a glTF file of two nodes sharing one mesh, a bmpname in each one's extras.
constexpr const char* kQuadObj =
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "g lower\nf 1/1 2/2 3/3\ng upper\nf 1/1 3/3 4/4\n";
constexpr const char* kPairGltf = R"({"asset": {"version": "2.0"}, "scene": 0,
  "scenes": [{"nodes": [0, 1]}],
  "nodes": [{"name": "left", "mesh": 0, "translation": [-1, 0, 0], "extras": {"bmpname": "a.png"}},
            {"name": "right", "mesh": 0, "translation": [1, 0, 0], "extras": {"bmpname": "b.tif"}}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}}]}],
  "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                  {"buffer": 0, "byteOffset": 36, "byteLength": 24}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]},
                {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"}]})";

void writeText(const std::string& path, const char* text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fputs(text, f) < 0 || std::fclose(f) != 0) fail("cannot write", path.c_str());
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
    writeText(host->textureFolder + "/quad.obj", kQuadObj);
    writeText(host->textureFolder + "/pair.gltf", kPairGltf);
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
        // Relative paths (mesh files among them) lie in the fuzzer's folder.
        scene = refhost::parseScene(text, "fuzz.json", host->textureFolder);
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
