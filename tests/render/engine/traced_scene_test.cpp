// Scenes with a camera, rendered through the loaded plug-in: a plane that fills the view renders
// as the same texture on the image plane does (so the UV and the footprint that the rays give
// are the image plane's own), cut-outs let the ray go on, the sun casts shadows through what is
// opaque and not through what is cut out, every object of one shape shows its own bitmap, and
// what a 3D scene gets wrong is said in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "render/engine/host_error.h"
#include "tests/render/fixtures.h"

namespace {

using KivoUtils::AColor;

constexpr double kPi = 3.14159265358979323846;

// A square image of side pixels, the camera at distance 2 from the origin looking down -z with
// a 50 degree field of view, and a plane turned to face it, scaled to fill the view exactly: the
// plane's u runs with x across the image and v up it, as the image plane's objects do.
std::string facingPlane(int side, const std::string& uvwgen, const std::string& params,
                        const std::string& extra = "") {
    const double extent = 2.0 * 2.0 * std::tan(25.0 * kPi / 180.0);
    return R"({"image": {"width": )" + std::to_string(side) + R"(, "height": )" +
           std::to_string(side) + R"(},
      "render": {"threads": 3, "bucket": 8},
      "camera": {"position": [0, 0, 2], "lookAt": [0, 0, 0], "fov": 50},
      "lighting": {"mode": "unlit"},
      "uvwgens": {"g": )" +
           uvwgen + R"(},
      "textures": {"t": {"params": )" +
           params + R"(}},
      "objects": [{"shape": "plane", "rotate": [90, 0, 0], "scale": [)" +
           std::to_string(extent) + ", 1, " + std::to_string(extent) +
           R"(], "uvwgen": "g", "attributes": {"bmpname": "pattern.png"}, "color": "t"})" + extra +
           "]}";
}

std::string flatRect(int side, const std::string& uvwgen, const std::string& params) {
    return R"({"image": {"width": )" + std::to_string(side) + R"(, "height": )" +
           std::to_string(side) + R"(},
      "render": {"threads": 3, "bucket": 8},
      "uvwgens": {"g": )" +
           uvwgen + R"(},
      "textures": {"t": {"params": )" +
           params + R"(}},
      "objects": [{"rect": [0, 0, 1, 1], "uvwgen": "g", "attributes": {"bmpname": "pattern.png"},
                   "color": "t"}]})";
}

TEST(TracedScene, APlaneFillingTheViewRendersAsTheImagePlaneDoes) {
    // Unfiltered, and filtered where the footprint decides the mip level: 1.5 texels of
    // pattern.png per pixel lie between levels, so a footprint off by a few percent shows.
    for (const bool filtering : {false, true}) {
        const std::string generator = R"({"type": "planar", "repeat": [6, 6], "rotation": 15})";
        std::string traced = facingPlane(64, generator, "{}");
        std::string flat = flatRect(64, generator, "{}");
        const std::string key = R"("bucket": 8)";
        std::string withFiltering = key;
        withFiltering += R"(, "filtering": )";
        withFiltering += filtering ? "true" : "false";
        traced.replace(traced.find(key), key.size(), withFiltering);
        flat.replace(flat.find(key), key.size(), withFiltering);
        const fixtures::Rendered a = fixtures::render(traced);
        const fixtures::Rendered b = fixtures::render(flat);
        ASSERT_EQ(a.frames.size(), 1u);
        EXPECT_TRUE(a.messages.empty()) << a.messages.front();
        EXPECT_LT(fixtures::maxDifference(a.frames[0], b.frames[0]), filtering ? 2e-3f : 2e-4f)
            << "filtering " << filtering;
        EXPECT_EQ(a.summary.stats.points, b.summary.stats.points);
        EXPECT_EQ(a.summary.stats.rays, a.summary.stats.points);
    }
}

// A red box behind a plane whose alpha is the constant given: the ray goes on through the
// plane for what its alpha leaves.
TEST(TracedScene, CutOutsLetTheRayGoOn) {
    const std::string scene = R"({"image": {"width": 8, "height": 8, "background": [0, 0, 1, 1]},
      "camera": {"position": [0, 0, 3], "lookAt": [0, 0, 0], "fov": 20},
      "lighting": {"mode": "unlit"},
      "objects": [
        {"shape": "box", "translate": [0, 0, -3], "scale": 4, "color": [1, 0, 0]},
        {"shape": "plane", "rotate": [90, 0, 0], "scale": 4, "color": [0, 1, 0], "alpha": ALPHA}
      ]})";
    for (const float alpha : {0.0f, 0.25f, 1.0f}) {
        std::string s = scene;
        s.replace(s.find("ALPHA"), 5, std::to_string(alpha));
        const fixtures::Rendered r = fixtures::render(s);
        const AColor c = r.frames[0].pixel(4, 4);
        EXPECT_NEAR(c.r, 1.0f - alpha, 1e-6f) << alpha;
        EXPECT_NEAR(c.g, alpha, 1e-6f) << alpha;
        EXPECT_NEAR(c.b, 0.0f, 1e-6f) << alpha;
        EXPECT_NEAR(c.alpha, 1.0f, 1e-6f) << alpha;
    }
}

// A white floor under a black roof, the sun straight above, seen from the side: the floor beside
// the roof takes the sun and the whole sky (0.5 + 2), under it only the sky; a roof cut out
// (alpha 0) casts no shadow.
TEST(TracedScene, TheSunCastsShadowsThroughOpaqueSurfacesOnly) {
    const std::string scene = R"({"image": {"width": 32, "height": 32},
      "camera": {"position": [0, 0.5, 6], "lookAt": [0, 0.5, 0], "fov": 30},
      "lighting": {"sun": {"direction": [0, 1, 0], "color": [2, 2, 2]}, "sky": [0.5, 0.5, 0.5]},
      "objects": [
        {"shape": "plane", "scale": 40, "color": [1, 1, 1]},
        {"shape": "plane", "translate": [0, 1, 0], "scale": 4, "color": [0, 0, 0], "alpha": ROOF}
      ]})";
    for (const char* roof : {"1", "0"}) {
        std::string s = scene;
        s.replace(s.find("ROOF"), 4, roof);
        const fixtures::Rendered r = fixtures::render(s);
        ASSERT_EQ(r.frames.size(), 1u);
        const bool opaque = std::string(roof) == "1";
        // Row 22 meets the floor at z of about -0.4, under the roof; row 30 at z of about 3,
        // beside it.
        EXPECT_NEAR(r.frames[0].pixel(16, 22).r, opaque ? 0.5f : 2.5f, 1e-5f) << roof;
        EXPECT_NEAR(r.frames[0].pixel(16, 30).r, 2.5f, 1e-5f) << roof;
    }
}

// Three boxes of one shape, each naming its own bitmap through a texture of its own, and a
// texture asked for colour and alpha at the same points: the cache serves the second ask.
TEST(TracedScene, EveryObjectOfOneShapeShowsItsOwnBitmap) {
    const std::string scene = R"({"image": {"width": 48, "height": 16},
      "render": {"filtering": false},
      "camera": {"position": [0, 0, 6], "lookAt": [0, 0, 0], "fov": 20},
      "lighting": {"mode": "unlit"},
      "textures": {"a": {"params": {}}, "b": {"params": {}}, "c": {"params": {}}},
      "objects": [
        {"shape": "box", "translate": [-1.2, 0, 0], "attributes": {"bmpname": "pattern.png"},
         "color": "a", "alpha": "a.out_alpha"},
        {"shape": "box", "translate": [0, 0, 0], "attributes": {"bmpname": "alpha.png"},
         "color": "b"},
        {"shape": "box", "translate": [1.2, 0, 0], "attributes": {"bmpname": "float.exr"},
         "color": "c"}
      ]})";
    const fixtures::Rendered r = fixtures::render(scene);
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    // The front faces (z = 0.5) lie 5.5 from the camera: pixels per unit there.
    const double scale = 16.0 / (2.0 * 5.5 * std::tan(10.0 * kPi / 180.0));
    const double centres[] = {-1.2, 0.0, 1.2};
    const char* bitmaps[] = {"pattern.png", "alpha.png", "float.exr"};
    for (int i = 0; i < 3; ++i) {
        const int x = static_cast<int>(24.0 + centres[i] * scale), y = 7;
        const double u = (x + 0.5 - 24.0) / scale - centres[i] + 0.5;
        const double v = 0.5 - (y + 0.5 - 8.0) / scale;
        const AColor want =
            fixtures::referenceSample(bitmaps[i], u, v, OIIO::ImageBuf::WrapPeriodic);
        const AColor got = r.frames[0].pixel(x, y);
        EXPECT_NEAR(got.r, want.r, 2e-4f) << bitmaps[i];
        EXPECT_NEAR(got.g, want.g, 2e-4f) << bitmaps[i];
        EXPECT_NEAR(got.b, want.b, 2e-4f) << bitmaps[i];
    }
    EXPECT_GT(r.summary.stats.hits, 0u);
    EXPECT_EQ(r.summary.stats.repeats, 0u);
}

TEST(TracedScene, ProblemsAreOneLineNamingTheSceneAndThePlace) {
    const std::string camera = R"("camera": {"position": [0, 0, 5]}, )";
    const struct {
        std::string scene;
        const char* says;
    } cases[] = {
        {"{" + camera + R"("objects": [{"rect": [0, 0, 1, 1], "color": [1, 1, 1]}]})",
         "objects[0]: \"rect\" and \"disc\" draw on the image plane"},
        {R"({"objects": [{"shape": "box", "color": [1, 1, 1]}]})", "unknown key \"shape\""},
        {"{" + camera + R"("objects": [{"shape": "cone", "color": [1, 1, 1]}]})",
         "objects[0].shape: expected \"plane\""},
        {"{" + camera + R"("objects": [{"shape": "box", "scale": [1, 0, 1], "color": [1, 1, 1]}]})",
         "the transform flattens space"},
        {"{" + camera + R"("objects": [{"mesh": "nowhere.obj", "color": [1, 1, 1]}]})",
         "object \"objects[0]\": "},
        {R"({"camera": {"position": [0, 5, 0], "up": [0, 1, 0]},
            "objects": [{"shape": "box", "color": [1, 1, 1]}]})",
         "camera: "},
        {R"({"camera": {"position": [0, 0, 0], "lookAt": [0, 0, 0]},
            "objects": [{"shape": "box", "color": [1, 1, 1]}]})",
         "camera: "},
        {R"({"camera": {"fov": 180}, "objects": [{"shape": "box", "color": [1, 1, 1]}]})",
         "camera: "},
        {R"({"uvwgens": {"g": {"uvSet": 1}}, "objects": []})",
         "it needs a scene with a \"camera\""},
        {R"({"lighting": {"mode": "unlit"}, "objects": []})", "lighting: lights a scene with"},
        {"{" + camera + R"("animate": [{"camera": "zoom", "from": 1, "to": 2}]})",
         "animate[0].camera: expected"},
        {"{" + camera + R"("animate": [{"camera": "fov", "from": 30, "to": 40},
            {"texture": "nowhere", "parameter": "u", "from": 0, "to": 1}],
            "objects": [{"shape": "box", "color": [1, 1, 1]}]})",
         "animate: unknown texture \"nowhere\""},
        {"{" + camera + R"("render": {"frames": 3}, "animate": [{"camera": "position",
            "from": [0, 0, 5], "to": [0, 5, 0]}], "objects": [{"shape": "box", "color": [1, 1, 1]}]})",
         "camera: "},
    };
    for (const auto& c : cases) {
        try {
            fixtures::render(c.scene);
            ADD_FAILURE() << "accepted: " << c.scene;
        } catch (const refhost::HostError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
            EXPECT_EQ(what.rfind("test scene: ", 0), 0u) << what;
        }
    }
}

TEST(TracedScene, ACameraInsideAnObjectRendersWithAWarningNamingIt) {
    const fixtures::Rendered r = fixtures::render(R"({"image": {"width": 4, "height": 4},
      "camera": {"position": [0, 0, 0], "lookAt": [0, 0, -1]},
      "objects": [{"name": "crate", "shape": "box", "scale": 3, "color": [1, 1, 1]}]})");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("lies inside object \"crate\""), std::string::npos)
        << r.messages[0];
}

TEST(TracedScene, TheCameraMovesOverTheFrames) {
    const fixtures::Rendered r = fixtures::render(R"({"image": {"width": 64, "height": 64},
      "render": {"frames": 3},
      "camera": {"position": [0, 0, 3], "lookAt": [0, 0, 0]},
      "lighting": {"mode": "unlit"},
      "objects": [{"shape": "sphere", "color": [1, 1, 1]}],
      "animate": [{"camera": "position", "from": [0, 0, 3], "to": [0, 0, 12]},
                  {"camera": "fov", "from": 40, "to": 40}]})");
    ASSERT_EQ(r.frames.size(), 3u);
    const auto covered = [](const refhost::FrameImage& f) {
        int n = 0;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) n += f.pixel(x, y).r > 0.5f;
        }
        return n;
    };
    EXPECT_GT(covered(r.frames[0]), covered(r.frames[1]));
    EXPECT_GT(covered(r.frames[1]), covered(r.frames[2]));
}

}  // namespace

namespace {

// A glTF quad from (-1, -1) to (1, 1) facing +z whose UV set 1 is set 0 mirrored in u.
constexpr const char* kTwoSetQuad = R"({"asset": {"version": "2.0"}, "scene": 0,
  "scenes": [{"nodes": [0]}], "nodes": [{"name": "quad", "mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1, "TEXCOORD_1": 2},
                              "indices": 3}]}],
  "buffers": [{"byteLength": 124, "uri": "data:application/octet-stream;base64,AACAvwAAgL8AAAAAAACAPwAAgL8AAAAAAACAPwAAgD8AAAAAAACAvwAAgD8AAAAAAAAAAAAAgD8AAIA/AACAPwAAgD8AAAAAAAAAAAAAAAAAAIA/AACAPwAAAAAAAIA/AAAAAAAAAAAAAIA/AAAAAAAAAQACAAAAAgADAA=="}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                  {"buffer": 0, "byteOffset": 48, "byteLength": 32},
                  {"buffer": 0, "byteOffset": 80, "byteLength": 32},
                  {"buffer": 0, "byteOffset": 112, "byteLength": 12}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
     "min": [-1, -1, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 2, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 3, "componentType": 5123, "count": 6, "type": "SCALAR"}]})";

// A generator maps the UV set it names, whether a texture names it or an object does.
TEST(TracedScene, AGeneratorMapsTheUvSetItNames) {
    const std::string mesh = fixtures::scratch("uv_sets") + "/quad.gltf";
    {
        std::FILE* f = std::fopen(mesh.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(kTwoSetQuad, f);
        std::fclose(f);
    }
    const auto render = [&](const std::string& objectGenerator,
                            const std::string& textureGenerator) {
        return fixtures::render(R"({"image": {"width": 24, "height": 24},
          "render": {"filtering": false},
          "camera": {"position": [0, 0, 3], "lookAt": [0, 0, 0], "fov": 30},
          "lighting": {"mode": "unlit"},
          "uvwgens": {"set0": {"uvSet": 0}, "set1": {"uvSet": 1}},
          "textures": {"t": {"params": {"uvwgen": ")" +
                                textureGenerator + R"("}}},
          "objects": [{"mesh": ")" +
                                mesh + R"(", "uvwgen": ")" + objectGenerator + R"(",
                       "attributes": {"bmpname": "pattern.png"}, "color": "t"}]})");
    };
    const fixtures::Rendered first = render("set0", "object");
    const fixtures::Rendered second = render("set1", "object");
    const fixtures::Rendered direct = render("set0", "set1");
    ASSERT_EQ(first.frames.size(), 1u);
    EXPECT_TRUE(first.messages.empty()) << first.messages.front();
    EXPECT_EQ(fixtures::maxDifference(second.frames[0], direct.frames[0]), 0.0f);
    const refhost::FrameImage& a = first.frames[0];
    const refhost::FrameImage& b = second.frames[0];
    float largest = 0.0f, differs = 0.0f;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const AColor p = a.pixel(x, y), q = b.pixel(a.width - 1 - x, y), r = b.pixel(x, y);
            largest = std::max(
                {largest, std::fabs(p.r - q.r), std::fabs(p.g - q.g), std::fabs(p.b - q.b)});
            differs = std::max(differs, std::fabs(p.r - r.r) + std::fabs(p.g - r.g));
        }
    }
    EXPECT_LT(largest, 1e-4f);
    EXPECT_GT(differs, 0.1f);
}

}  // namespace
