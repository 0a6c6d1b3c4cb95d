// Scenes rendered through the loaded plug-in and compared with images computed without it: the
// same texture coordinates sampled with OpenImageIO's own bilinear interpolation, then the
// colour stage and compositing worked out here. Tolerance 1e-4 per channel: both paths
// interpolate the same texels, in different orders of single-precision arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "render/engine/host_error.h"
#include "render/scene/scene.h"
#include "tests/render/fixtures.h"

namespace {

using KivoUtils::AColor;
using OIIO::ImageBuf;

// expectImage holds the largest of the four channel differences against this bound, and a
// difference equal to it still passes. Tests that compare two renders of the plug-in with each
// other ask for a difference of exactly 0 instead.
constexpr float kTolerance = 1e-4f;
constexpr double kPi = 3.14159265358979323846;

// The pixel centre (x, y) in the coordinates of an object covering the whole image.
struct Uv {
    double u, v;
};
Uv objectCoordinates(int x, int y, int width, int height) {
    return Uv{(x + 0.5) / width, 1.0 - (y + 0.5) / height};
}

// The planar generator: uv = R(degrees) * (repeat * (p - 1/2)) + 1/2 + offset.
Uv planar(Uv p, double ru, double rv, double degrees, double ou = 0.0, double ov = 0.0) {
    // The order matters: the repeat scales about the centre first, then the rotation turns the
    // scaled point, and the offset is added last, unrotated. With repeat (2, 3) and no rotation, p
    // = (1, 1) gives x = 1, y = 1.5 and so uv = (1.5, 2). Results outside the unit square are left
    // as they are for the wrap mode of the lookup.
    const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    const double x = ru * (p.u - 0.5), y = rv * (p.v - 0.5);
    // At 90 degrees with repeat 1 and no offset this becomes (1 - v, u), the short form that the
    // tests with a turned generator write out by hand.
    return Uv{c * x - s * y + 0.5 + ou, s * x + c * y + 0.5 + ov};
}

// The periodic default stands for a texture that tiles in u and v; a case that turns tiling off
// has to pass WrapBlack itself.
AColor sample(const char* bitmap, Uv uv, ImageBuf::WrapMode wrap = ImageBuf::WrapPeriodic) {
    return fixtures::referenceSample(bitmap, uv.u, uv.v, wrap);
}

// Clamped below but not above: 0.3 gives 0.7, while 1.6, as a multiplier of 2 makes of 0.8, gives
// 0 rather than -0.6.
float inverted(float x) { return std::max(0.0f, 1.0f - x); }

// The strings are spliced into the JSON as they stand. The generator, params, color, alpha and
// background must therefore be complete JSON values, which is why the default colour carries its
// own quotes. The bitmap goes between quotes added here, so its name must need no escaping. The
// scene asks for 3 threads; a caller that needs another number passes overrides to the render.
std::string wholeImageScene(int width, int height, bool filtering, const std::string& generator,
                            const std::string& params, const char* bitmap,
                            const std::string& color = "\"t\"", const std::string& alpha = "1",
                            const std::string& background = "[0, 0, 0, 1]") {
    return R"({"image": {"width": )" + std::to_string(width) + R"(, "height": )" +
           std::to_string(height) + R"(, "background": )" + background + R"(},
      "render": {"threads": 3, "bucket": 8, "filtering": )" +
           (filtering ? "true" : "false") + R"(},
      "uvwgens": {"g": )" +
           generator + R"(},
      "textures": {"t": {"params": )" +
           params + R"(}},
      "objects": [{"rect": [0, 0, 1, 1], "uvwgen": "g", "attributes": {"bmpname": ")" +
           bitmap + R"("}, "color": )" + color + R"(, "alpha": )" + alpha + "}]}";
}

// Calls want with integer pixel coordinates, row 0 at the top, and reports mismatches as non-fatal
// failures, so that a caller looping over cases goes on to the next one. The name tells the cases
// apart in the output.
void expectImage(const refhost::FrameImage& image, const std::function<AColor(int, int)>& want,
                 const std::string& name) {
    int bad = 0;
    // Both loops test the count: the inner one leaves the row, the outer one the image. A 64 x 48
    // frame that is wrong throughout then reports 5 pixels instead of 3072.
    for (int y = 0; y < image.height && bad < 5; ++y) {
        for (int x = 0; x < image.width && bad < 5; ++x) {
            const AColor got = image.pixel(x, y), w = want(x, y);
            // The worst channel decides, alpha included, so want has to return the alpha of the
            // finished frame and not that of the texture.
            const float d = std::max({std::fabs(got.r - w.r), std::fabs(got.g - w.g),
                                      std::fabs(got.b - w.b), std::fabs(got.alpha - w.alpha)});
            if (d > kTolerance) {
                ++bad;
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is (" << got.r << ", "
                              << got.g << ", " << got.b << ", " << got.alpha << "), expected ("
                              << w.r << ", " << w.g << ", " << w.b << ", " << w.alpha << ")";
            }
        }
    }
}

// An opaque object: the texture's colour is the pixel.
struct OpaqueCase {
    const char* name;
    // Goes into the scene's "filtering" switch. The reference is sampled the same way in either
    // case, so filtered and unfiltered lookups are held to the same interpolated values.
    bool filtering;
    const char* generator;
    const char* params;
    // The alpha it returns is not used: the test overwrites it with 1 before comparing.
    std::function<AColor(Uv)> expected;  // from the object's coordinates
};

TEST(EndToEnd, OpaqueObjectsMatchTheIndependentPath) {
    const char* b = "pattern.png";
    // Shared by the two place cases. It expects coordinates within one tile, so the tiling case
    // has to wrap them before the call. The colour outside the rectangle repeats the nouvw_color
    // of both parameter sets and must change together with them.
    const auto place = [b](Uv p) {
        // u = v = 0.25, w = h = 0.5: the rectangle covers [0.25, 0.75] in x and y.
        if (p.u < 0.25 || p.u > 0.75 || p.v < 0.25 || p.v > 0.75)
            return AColor{0.1f, 0.2f, 0.3f, 1};
        // Stretches the rectangle back over the whole bitmap: 0.25 goes to 0, 0.5 to 0.5 and 0.75
        // to 1.
        return sample(b, Uv{(p.u - 0.25) * 2, (p.v - 0.25) * 2});
    };
    const OpaqueCase cases[] = {
        {"whole bitmap", false, R"({"type": "planar"})", "{}", [b](Uv p) { return sample(b, p); }},
        {"repeat, rotation and offset", false,
         R"({"type": "planar", "repeat": [2, 3], "rotation": 30, "offset": [0.1, -0.2]})", "{}",
         [b](Uv p) { return sample(b, planar(p, 2, 3, 30, 0.1, -0.2)); }},
        {"filtered, tiling in u and v", true,
         R"({"type": "planar", "repeat": [1.5, 1.5], "rotation": 10})", "{}",
         [b](Uv p) { return sample(b, planar(p, 1.5, 1.5, 10)); }},
        {"filtered, no tiling is black outside", true,
         R"({"type": "planar", "repeat": [1.5, 1.5]})", R"({"tile": 0})",
         [b](Uv p) { return sample(b, planar(p, 1.5, 1.5, 0), ImageBuf::WrapBlack); }},
        {"crop", false, R"({"type": "planar"})",
         R"({"placement_type": 1, "u": 0.25, "v": 0.125, "w": 0.5, "h": 0.75})",
         [b](Uv p) {
             // Crop stretches a sector over the whole object: u runs from 0.25 to 0.75 and v from
             // 0.125 to 0.875. The four numbers all differ, so that mixing up an axis or an origin
             // with a size changes the image.
             return sample(b, Uv{0.25 + 0.5 * p.u, 0.125 + 0.75 * p.v});
         }},
        {"place without tiling", false, R"({"type": "planar"})",
         R"({"placement_type": 2, "u": 0.25, "v": 0.25, "w": 0.5, "h": 0.5,
             "nouvw_color": [0.1, 0.2, 0.3, 1]})",
         place},
        {"place with tiling", false, R"({"type": "planar", "repeat": [2, 2]})",
         R"({"placement_type": 2, "u": 0.25, "v": 0.25, "w": 0.5, "h": 0.5, "tile_u": 1,
             "tile_v": 1, "nouvw_color": [0.1, 0.2, 0.3, 1]})",
         [place](Uv p) {
             const Uv q = planar(p, 2, 2, 0);
             // Subtracting the floor, rather than truncating, keeps negative coordinates in the
             // right tile. At p.u = 0 the repeat of 2 gives q.u = -0.5, whose floor is -1, so the
             // point falls at 0.5 of its tile.
             return place(Uv{q.u - std::floor(q.u), q.v - std::floor(q.v)});
         }},
        {"invert in the 3ds Max order", false, R"({"type": "planar"})",
         R"({"invert": true, "color_mult": [2, 2, 2]})",
         [b](Uv p) {
             const AColor c = sample(b, p);
             // The multiplier comes before the inversion here: a channel of 0.3 gives 1 - 0.6 =
             // 0.4, and one of 0.8 gives 0 through the clamp.
             return AColor{inverted(2 * c.r), inverted(2 * c.g), inverted(2 * c.b), 1};
         }},
        {"invert in the Maya order", false, R"({"type": "planar"})",
         R"({"compatibility_with": 1, "invert": true, "color_mult": [2, 2, 2]})",
         [b](Uv p) {
             const AColor c = sample(b, p);
             // The inversion comes first here, so the same 0.3 gives 2 * 0.7 = 1.4. The result is
             // expected above 1, which means that the frame must keep colours unclamped.
             return AColor{2 * inverted(c.r), 2 * inverted(c.g), 2 * inverted(c.b), 1};
         }},
        {"multiplier and offset", false, R"({"type": "planar"})",
         R"({"color_mult": [0.5, 1, 2], "color_offset": [0.1, 0.2, 0.3, 0.9]})",
         [b](Uv p) {
             const AColor c = sample(b, p);
             // The fourth number of color_offset, 0.9, must leave the colour channels alone. Blue
             // can reach 1 * 2 + 0.3 = 2.3, again without a clamp.
             return AColor{c.r * 0.5f + 0.1f, c.g + 0.2f, c.b * 2 + 0.3f, 1};
         }},
    };
    for (const OpaqueCase& c : cases) {
        // Width and height differ so that exchanging them anywhere along the way shows up as wrong
        // pixels.
        const int w = 64, h = 48;
        const fixtures::Rendered r =
            fixtures::render(wholeImageScene(w, h, c.filtering, c.generator, c.params, b));
        // Fatal on purpose: frames[0] is read next and must exist.
        ASSERT_EQ(r.frames.size(), 1u) << c.name;
        expectImage(
            r.frames[0],
            [&](int x, int y) {
                AColor want = c.expected(objectCoordinates(x, y, w, h));
                // The reference sample brings the bitmap's own alpha, which plays no part in the
                // pixel of an object drawn with alpha 1.
                want.alpha = 1.0f;  // the object is opaque
                return want;
            },
            c.name);
        // The streamed text is evaluated when the check fails, which means that there is a
        // message, so front() is not called on an empty list.
        EXPECT_TRUE(r.messages.empty()) << c.name << ": " << r.messages.front();
    }
}

// Objects whose alpha comes from a texture output, composited over the background.
TEST(EndToEnd, AlphaOutputsCompositeOverTheBackground) {
    const char* b = "alpha.png";
    // The same numbers stand as JSON text in the call that builds the scene below; the two have to
    // be changed together.
    const AColor bg{0.2f, 0.4f, 0.6f, 1.0f};
    const struct {
        const char* name;
        const char* params;
        const char* color;
        const char* alpha;
        // Turns the bitmap's sample s into the object's colour and alpha before compositing. The
        // alpha written may lie outside [0, 1], since the comparison clamps it afterwards, and the
        // alpha of the colour itself is not used.
        std::function<void(const AColor& s, AColor* c, float* a)> stage;
    } cases[] = {
        {"alpha multiplier and offset", R"({"alpha_mult": 0.5, "alpha_offset": 0.1})", "\"t\"",
         "\"t.out_alpha\"",
         [](const AColor& s, AColor* c, float* a) {
             *c = s;
             *a = s.alpha * 0.5f + 0.1f;
         }},
        {"inverted with alpha", R"({"invert": 1})", "\"t\"", "\"t.out_alpha\"",
         [](const AColor& s, AColor* c, float* a) {
             *c = AColor{inverted(s.r), inverted(s.g), inverted(s.b), 0};
             *a = inverted(s.alpha);
         }},
        {"inverted without alpha", R"({"invert": 1, "invert_alpha": false})", "\"t\"",
         "\"t.out_alpha\"",
         [](const AColor& s, AColor* c, float* a) {
             *c = AColor{inverted(s.r), inverted(s.g), inverted(s.b), 0};
             *a = s.alpha;
         }},
        {"transparency as colour, intensity as alpha", "{}", "\"t.out_transparency\"",
         "\"t.out_intensity\"",
         [](const AColor& s, AColor* c, float* a) {
             // Transparency is the complement of alpha, spread over three equal channels: an alpha
             // of 0.25 gives the grey 0.75. The object's own alpha then comes from the mean of the
             // colour channels instead.
             const float t = 1.0f - s.alpha;
             *c = AColor{t, t, t, 1};
             *a = (s.r + s.g + s.b) / 3.0f;
         }},
    };
    for (const auto& c : cases) {
        const int w = 40, h = 40;
        const fixtures::Rendered r =
            fixtures::render(wholeImageScene(w, h, false, R"({"type": "planar"})", c.params, b,
                                             c.color, c.alpha, "[0.2, 0.4, 0.6, 1]"));
        ASSERT_EQ(r.frames.size(), 1u) << c.name;
        expectImage(
            r.frames[0],
            [&](int x, int y) {
                AColor color;
                float a;
                c.stage(sample(b, objectCoordinates(x, y, w, h)), &color, &a);
                a = std::clamp(a, 0.0f, 1.0f);
                // The colour is not premultiplied, so it is weighted by a here. With a = 0.25, a
                // red of 1 over the background's 0.2 gives 0.25 + 0.15 = 0.4. The background is
                // opaque, so the pixel's alpha is a + (1 - a) = 1.
                return AColor{color.r * a + bg.r * (1 - a), color.g * a + bg.g * (1 - a),
                              color.b * a + bg.b * (1 - a), 1.0f};
            },
            c.name);
    }
}

TEST(EndToEnd, ConnectedTexturesMultiply) {
    // "t" takes its multiplier from "turned", which samples the same bitmap through a
    // generator of its own, turned by 90 degrees: (x, y) -> (1 - y, x).
    const char* scene = R"({"image": {"width": 32, "height": 24},
      "render": {"threads": 2, "filtering": false},
      "uvwgens": {"turn": {"rotation": 90}},
      "textures": {
        "t": {"params": {"color_mult": {"connect": "turned"}}},
        "turned": {"params": {"uvwgen": "turn"}}},
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"}, "color": "t"}]})";
    // Neither the object nor "t" names a generator, and the expected image takes "t" at the
    // object's plain coordinates. Just the connected texture is turned.
    const fixtures::Rendered r = fixtures::render(scene);
    ASSERT_EQ(r.frames.size(), 1u);
    expectImage(
        r.frames[0],
        [](int x, int y) {
            // The lambda captures nothing, so the image size is written out again and must agree
            // with the scene above.
            const Uv p = objectCoordinates(x, y, 32, 24);
            // For p = (0.25, 0.5) the first factor is read at that point and the second at (0.5,
            // 0.25).
            const AColor a = sample("pattern.png", p), m = sample("pattern.png", Uv{1 - p.v, p.u});
            return AColor{a.r * m.r, a.g * m.g, a.b * m.b, 1};
        },
        "connected");
}

// The interplay of the result cache with the host's cache indices and tags: two objects share one
// texture, the second over the first with another mapping, and each point asks the colour and
// the derived alpha. A tag reused at one index would hand a point another point's colour.
TEST(EndToEnd, SharedTextureOnOverlappingObjectsKeepsEveryPointApart) {
    // Must equal the size in the scene text, as the disc, the expected pixels and the expected
    // counts are all derived from it.
    const int w = 48, h = 40;
    const char* scene = R"({"image": {"width": 48, "height": 40},
      "render": {"threads": 4, "bucket": 8, "filtering": false},
      "uvwgens": {"turn": {"rotation": 90}},
      "textures": {"t": {}},
      "objects": [
        {"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"},
         "color": "t", "alpha": "t.out_alpha"},
        {"disc": [0.5, 0.5, 0.3], "uvwgen": "turn", "attributes": {"bmpname": "pattern.png"},
         "color": "t", "alpha": "t.out_alpha"}]})";
    const fixtures::Rendered r = fixtures::render(scene);
    ASSERT_EQ(r.frames.size(), 1u);
    // The centre is a fraction of each side but the radius is a fraction of the height: here the
    // centre is (24, 20) and the radius 0.3 * 40 = 12 pixels. Scaling the radius by the width
    // would give 14.4 and another set of points.
    const double cx = 0.5 * w, cy = 0.5 * h, radius = 0.3 * h;
    std::uint64_t discPoints = 0;
    expectImage(
        r.frames[0],
        [&](int x, int y) {
            const double px = x + 0.5, py = y + 0.5;
            // A pixel belongs to the disc when its centre lies inside or on the circle. The disc
            // is the second object and so hides the first one there.
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) {
                // The disc's coordinates span its bounding square, 24 pixels wide, with v upwards
                // again. In column 12, the leftmost of the square, u is 0.5 / 24 = 0.021.
                const Uv d{(px - (cx - radius)) / (2 * radius),
                           ((cy + radius) - py) / (2 * radius)};
                // The sample is expected as the finished pixel, with no compositing, which relies
                // on pattern.png being opaque although the scene draws it with its own alpha.
                return sample("pattern.png", Uv{1 - d.v, d.u});
            }
            return sample("pattern.png", objectCoordinates(x, y, w, h));
        },
        "overlap");
    // The count repeats the inside test of the lambda in a loop of its own, because expectImage
    // may stop early and would then leave it short.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            discPoints += dx * dx + dy * dy <= radius * radius;
        }
    }
    const refhost::RenderStats& s = r.summary.stats;
    // The first object is shaded over the whole image, 48 * 40 = 1920 points, including those that
    // the opaque disc covers. The disc's points come on top of these.
    EXPECT_EQ(s.points, static_cast<std::uint64_t>(w * h) + discPoints);
    // One ask for the colour and one for the alpha at each point.
    EXPECT_EQ(s.asks, 2 * s.points);
    // Every colour ask looks the bitmap up once; every alpha ask after it is a cache hit.
    EXPECT_EQ(s.lookups, s.points);
    // Together with the lookups this accounts for both asks of a point. Fewer hits would mean that
    // the alpha ask no longer finds what the colour ask left in the cache.
    EXPECT_EQ(s.hits, s.points);
    EXPECT_EQ(s.repeats, 0u);
}

TEST(EndToEnd, ThreadCountChangesNeitherPixelsNorCounts) {
    // Combines the polar mapping, tiled placement, jitter and noise, for which this file has no
    // independent calculation. The renders are therefore compared with each other and not with a
    // reference.
    const std::string scene = wholeImageScene(
        50, 30, true, R"({"type": "polar", "repeat": [3, 2]})",
        R"({"placement_type": 2, "w": 0.5, "h": 0.5, "tile_u": 1, "tile_v": 1, "jitter": 1,
            "uv_noise_on": 1, "uv_noise_amount": 2})",
        "alpha.png", "\"t\"", "\"t.out_alpha\"");
    // The overrides replace the 3 threads that the scene itself asks for.
    refhost::RenderOverrides one, many;
    one.threads = 1;
    many.threads = 7;
    const fixtures::Rendered a = fixtures::render(scene, one), b = fixtures::render(scene, many);
    ASSERT_EQ(a.frames.size(), 1u);
    ASSERT_EQ(b.frames.size(), 1u);
    // Exactly equal, not within the tolerance: the same arithmetic runs for each point whichever
    // thread takes it, so any difference means that state has leaked between points.
    EXPECT_EQ(fixtures::maxDifference(a.frames[0], b.frames[0]), 0.0f);
    EXPECT_EQ(a.summary.stats.points, b.summary.stats.points);
    EXPECT_EQ(a.summary.stats.lookups, b.summary.stats.lookups);
    EXPECT_EQ(a.summary.stats.hits, b.summary.stats.hits);
    // Without this, the equal hit counts above would also hold for a cache that never hits.
    EXPECT_GT(a.summary.stats.hits, 0u);
}

// The interplay of a session's one frame buffer with frames of other sizes: each render of the
// session, into the memory of the last (smaller, then larger than any before, then fresh pages
// of a large block), gives the frame that a session of its own gives.
TEST(EndToEnd, ASessionsFrameBufferServesFramesOfEverySize) {
    // The order of the rows is part of the test, since each frame inherits the memory of the one
    // before. The largest takes 1024 * 640 * 4 floats, about 10 MB, and the last returns to the
    // first size with another background, so that remains of either would show.
    const struct {
        int width, height;
        const char* background;
    } frames[] = {{40, 30, "[1, 0, 0, 1]"},
                  {24, 20, "[0, 0, 1, 1]"},
                  {1024, 640, "[0, 1, 0, 1]"},
                  {40, 30, "[0.5, 0.5, 0, 1]"}};
    // Declared before the session that is built on it, so that it is destroyed after the session.
    refhost::MessageLog log(nullptr);
    refhost::RenderSession session(log);
    // The fixture's render is not used for the shared session, so the plug-in and the bitmap
    // folder are set up here, once for all the frames.
    session.loadPlugin(KIVO_PLUGIN_PATH);
    refhost::RenderOverrides overrides;
    overrides.textureFolder = fixtures::bitmapFolder();
    for (const auto& f : frames) {
        // An alpha of 0.5 lets the background into every pixel. As the backgrounds differ from one
        // frame to the next, a pixel left over from the last frame cannot pass for a new one.
        const std::string scene =
            wholeImageScene(f.width, f.height, true, R"({"type": "planar", "repeat": [2, 3]})",
                            "{}", "pattern.png", "\"t\"", "0.5", f.background);
        std::vector<float> shared;
        session.render(
            refhost::parseScene(scene, "test scene", ""), overrides,
            [&](int, int, const refhost::FrameImage& image, const refhost::RenderStats&) {
                // Copied inside the callback, because the image lies in the session's buffer,
                // which the next render writes over.
                shared.assign(image.rgba.begin(), image.rgba.end());
            });
        const fixtures::Rendered alone = fixtures::render(scene);
        ASSERT_EQ(alone.frames.size(), 1u);
        const auto& want = alone.frames[0].rgba;
        // Has to be fatal and come first: the comparison below reads shared.size() floats from
        // both arrays.
        ASSERT_EQ(shared.size(), want.size()) << f.width << " x " << f.height;
        // Compares the bytes, which is stricter than comparing values: 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(shared.data(), want.data(), shared.size() * sizeof(float)), 0)
            << f.width << " x " << f.height;
    }
}

TEST(EndToEnd, AnimatedNoisePhaseMovesTheNoiseFromFrameToFrame) {
    // The two scenes differ in uv_noise_animate alone. The phase is animated in both, so the scene
    // with 0 shows whether the switch really keeps the moving phase out.
    const auto scene = [](int animate) {
        return R"({"image": {"width": 32, "height": 32}, "render": {"frames": 3, "threads": 2},
          "textures": {"t": {"params": {"uv_noise_on": 1, "uv_noise_amount": 3,
                                        "uv_noise_size": 0.3, "uv_noise_animate": )" +
               std::to_string(animate) + R"(}}},
          "animate": [{"texture": "t", "parameter": "un_noise_phase", "from": 0, "to": 2}],
          "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"}, "color": "t"}]})";
    };
    const fixtures::Rendered moving = fixtures::render(scene(1));
    const fixtures::Rendered still = fixtures::render(scene(0));
    ASSERT_EQ(moving.frames.size(), 3u);
    ASSERT_EQ(still.frames.size(), 3u);
    // A hundred times the tolerance, so that the noise has to move visibly and rounding cannot
    // satisfy the check.
    EXPECT_GT(fixtures::maxDifference(moving.frames[0], moving.frames[1]), 0.01f);
    EXPECT_GT(fixtures::maxDifference(moving.frames[1], moving.frames[2]), 0.01f);
    // Compares the first frame with the last, where the animated phase is furthest from its start.
    EXPECT_EQ(fixtures::maxDifference(still.frames[0], still.frames[2]), 0.0f);
    // Phase 0 at the first frame: the same noise whether it is animated or not.
    EXPECT_EQ(fixtures::maxDifference(moving.frames[0], still.frames[0]), 0.0f);
}

TEST(EndToEnd, MissingBitmapRendersMagentaAndIsReportedOnce) {
    // Two textures name the same absent file, over two frames and with four threads, which gives a
    // repeated report several ways to slip in.
    const char* scene =
        R"({"image": {"width": 20, "height": 10}, "render": {"frames": 2, "threads": 4},
      "textures": {"a": {}, "b": {}},
      "objects": [{"rect": [0, 0, 0.5, 1], "attributes": {"bmpname": "absent.png"}, "color": "a"},
                  {"rect": [0.5, 0, 1, 1], "attributes": {"bmpname": "absent.png"}, "color": "b"}]})";
    const fixtures::Rendered r = fixtures::render(scene);
    ASSERT_EQ(r.frames.size(), 2u);
    for (const refhost::FrameImage& f : r.frames) {
        expectImage(
            f,
            [](int, int) {
                return AColor{1, 0, 1, 1};
            },
            "missing");
    }
    // One message for the whole render, not one for each texture, frame or thread.
    ASSERT_EQ(r.messages.size(), 1u);
    // The message must quote the full path, with the folder put before the name that the object
    // gave.
    EXPECT_NE(r.messages[0].find("\"c:/temp/absent.png\""), std::string::npos) << r.messages[0];
}

// Reading the bitmaps that the objects name ahead of the first bucket must not report one that
// no texture binds: a texture binds the bitmap of the first point it shades alone.
TEST(EndToEnd, ABitmapThatNoTextureBindsIsNeitherReportedNorCounted) {
    // One thread makes the order of shading predictable: the upper object, which names
    // pattern.png, has to come first for "t" to bind that bitmap. With more threads a point of the
    // lower object could be shaded first and bind the absent one.
    const char* scene = R"({"image": {"width": 8, "height": 8}, "render": {"threads": 1},
      "textures": {"t": {}},
      "objects": [{"rect": [0, 0, 1, 0.5], "attributes": {"bmpname": "pattern.png"}, "color": "t"},
                  {"rect": [0, 0.5, 1, 1], "attributes": {"bmpname": "absent.png"}, "color": "t"}]})";
    const fixtures::Rendered r = fixtures::render(scene);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    EXPECT_EQ(r.summary.missingBitmaps, 0);
    // The lower object samples pattern.png too, not magenta.
    const AColor lower = r.frames[0].pixel(4, 6);
    EXPECT_FALSE(lower.r == 1.0f && lower.g == 0.0f && lower.b == 1.0f);
}

TEST(EndToEnd, WithoutAGeneratorTheTextureGivesItsNoUvwColourAndSaysSoEachFrame) {
    // An explicit null takes the generator away. Leaving "uvwgen" out is different: the other
    // scenes do so and still get their bitmap.
    const char* scene = R"({"image": {"width": 8, "height": 8}, "render": {"frames": 2},
      "textures": {"t": {"params": {"uvwgen": null, "nouvw_color": [0, 1, 0.5, 1]}}},
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"}, "color": "t"}]})";
    const fixtures::Rendered r = fixtures::render(scene);
    ASSERT_EQ(r.frames.size(), 2u);
    // The second frame is the one compared, so that the colour is known to survive the first
    // report.
    expectImage(
        r.frames[1],
        [](int, int) {
            return AColor{0, 1, 0.5f, 1};
        },
        "no generator");
    // One message for each of the two frames, although each frame shades 64 points.
    ASSERT_EQ(r.messages.size(), 2u);
    for (const std::string& m : r.messages) {
        EXPECT_EQ(m, "[CommonMappedTexture] No uvw generator specified.\n");
    }
}

// The scene loader's warnings in a render's messages.
std::vector<std::string> warnings(const fixtures::Rendered& r) {
    std::vector<std::string> found;
    for (const std::string& m : r.messages) {
        // Picks the warnings by their marker and keeps their order, so that messages from the
        // plug-in do not disturb the exact comparisons below.
        if (m.find(": warning: ") != std::string::npos) found.push_back(m);
    }
    return found;
}

// A value outside its parameter's range is set as given, with one warning that names what the
// texture does with it; where that is what an in-range value does, both render alike.
TEST(EndToEnd, AValueOutsideItsRangeWarnsAndRendersAsTheWarningSays) {
    // Filtered lookups through a generator that leaves the unit square, so that the wrap of
    // "tile" shows; the alpha output is drawn, so that the alpha stage shows.
    const auto scene = [](const std::string& params) {
        return wholeImageScene(16, 16, true, R"({"repeat": [1.5, 1.5], "rotation": 10})",
                               "{" + params + "}", "alpha.png", "\"t\"", "\"t.out_alpha\"");
    };
    // Ends in a comma and therefore needs another member after it. It switches the noise on with a
    // clear amount, as the parameters that shape the noise show nothing without it.
    const char* noise = R"("uv_noise_on": 1, "uv_noise_amount": 3, )";
    // Gives the "no valid UVW" result a colour of its own, so that it can be told from a lookup.
    // It too must be followed by another member.
    const char* green = R"("nouvw_color": [0, 1, 0, 1], )";
    const struct {
        const char* name;
        // The other members in the string are in range and serve to make the effect visible, such
        // as the "w" of 0.5 beside placement_type.
        std::string params;      // one value outside its range
        std::string equivalent;  // in range, rendering the same; empty: no such value
        std::string contrast;    // in range, rendering otherwise; empty: none needed
        // The text after the prefix that names the scene and the texture; the prefix and the
        // newline are added in the comparison.
        const char* warning;
    } cases[] = {
        {"tile above", R"("tile": 99)", R"("tile": 1)", R"("tile": 0)",
         "tile 99 lies outside [0, 3]; the texture hands it to its bitmap's filtered lookups, "
         "which tile in u and v as with 1"},
        {"tile below", R"("tile": -1)", R"("tile": 1)", R"("tile": 3)",
         "tile -1 lies outside [0, 3]; the texture hands it to its bitmap's filtered lookups, "
         "which tile in u and v as with 1"},
        {"placement_type", R"("u": 0.25, "w": 0.5, "placement_type": 7)",
         R"("u": 0.25, "w": 0.5, "placement_type": 0)",
         R"("u": 0.25, "w": 0.5, "placement_type": 1)",
         "placement_type 7 lies outside [0, 2]; the texture shows the whole bitmap, as with 0"},
        {"invert", R"("invert": 5)", R"("invert": true)", R"("invert": false)",
         "invert 5 lies outside [0, 1]; the texture takes it as true, as it does any value but 0"},
        {"alpha_from_intensity in order 0", R"("compatibility_with": 0, "alpha_from_intensity": 3)",
         R"("compatibility_with": 0, "alpha_from_intensity": false)",
         R"("compatibility_with": 0, "alpha_from_intensity": true)",
         "alpha_from_intensity 3 lies outside [0, 2]; in order 0 (compatibility_with 0) the "
         "alpha stays as with false, in order 1 it becomes the luminance as with true"},
        {"alpha_from_intensity in order 1", R"("compatibility_with": 1, "alpha_from_intensity": 3)",
         R"("compatibility_with": 1, "alpha_from_intensity": true)",
         R"("compatibility_with": 1, "alpha_from_intensity": false)",
         "alpha_from_intensity 3 lies outside [0, 2]; in order 0 (compatibility_with 0) the "
         "alpha stays as with false, in order 1 it becomes the luminance as with true"},
        {"uv_noise_on", R"("uv_noise_amount": 3, "uv_noise_on": -1)",
         R"("uv_noise_amount": 3, "uv_noise_on": 1)", R"("uv_noise_amount": 3, "uv_noise_on": 0)",
         "uv_noise_on -1 lies outside [0, 1]; the texture takes it as 1, as it does any value "
         "but 0"},
        {"uv_noise_levels above", std::string(noise) + R"("uv_noise_levels": 1e9)",
         std::string(noise) + R"("uv_noise_levels": 128)", "",
         "uv_noise_levels 1000000000.0 lies outside [0, 128]; the texture stops at 128 levels, "
         "as every further one has an infinite frequency and adds nothing"},
        {"uv_noise_levels below", std::string(noise) + R"("uv_noise_levels": -2)",
         std::string(noise) + R"("uv_noise_levels": 0)",
         std::string(noise) + R"("uv_noise_levels": 1)",
         "uv_noise_levels -2 lies outside [0, 128]; the noise adds no level and shifts nothing"},
        {"uv_noise_size at 0", std::string(noise) + R"("uv_noise_size": 0)",
         std::string(noise) + R"("uv_noise_levels": 0)",
         std::string(noise) + R"("uv_noise_size": 1)",
         "uv_noise_size 0 lies outside (0, inf); the noise is infinitely fine and shifts nothing"},
        {"uv_noise_size below 0", std::string(noise) + R"("uv_noise_size": -1)", "", "",
         "uv_noise_size -1 lies outside (0, inf); the noise is the one of the size above 0 at "
         "mirrored coordinates"},
        {"h at 0", std::string(green) + R"("placement_type": 1, "h": 0)",
         std::string(green) + R"("uvwgen": null)", std::string(green) + R"("placement_type": 1)",
         "h 0 lies outside (0, 1]; crop and place find no valid UVW (the texture gives its "
         "nouvw_color)"},
        {"w below 0, place", std::string(green) + R"("placement_type": 2, "w": -0.5)",
         std::string(green) + R"("uvwgen": null)", std::string(green) + R"("placement_type": 2)",
         "w -0.5 lies outside (0, 1]; crop mirrors the sector, and place finds no valid UVW (the "
         "texture gives its nouvw_color)"},
        {"w above 1", R"("placement_type": 1, "w": 1.5)", "", "",
         "w 1.5 lies outside (0, 1]; crop shows beyond the bitmap's edge what \"tile\" wraps "
         "there, and place draws the bitmap larger than a tile"},
        {"jitter", R"("placement_type": 2, "w": 0.5, "jitter": -1)", "", "",
         "jitter -1 lies outside [0, 1]; place moves the bitmap by up to (1 - w) times it, which "
         "can take it partly or wholly out of its tile"},
    };
    for (const auto& c : cases) {
        const fixtures::Rendered r = fixtures::render(scene(c.params));
        ASSERT_EQ(r.frames.size(), 1u) << c.name;
        // Comparing the whole list checks the wording and also that there is exactly one warning.
        EXPECT_EQ(warnings(r), std::vector<std::string>{"test scene: warning: texture \"t\": " +
                                                        std::string(c.warning) + "\n"})
            << c.name;
        // The flag says whether the second render must equal the first. An empty string, where no
        // such value exists or is needed, is skipped below.
        const std::pair<std::string, bool> others[] = {{c.equivalent, true}, {c.contrast, false}};
        for (const auto& [other, same] : others) {
            if (other.empty()) continue;
            const fixtures::Rendered o = fixtures::render(scene(other));
            ASSERT_EQ(o.frames.size(), 1u) << c.name;
            // The comparison values lie in range themselves, so they must not warn.
            EXPECT_TRUE(warnings(o).empty()) << c.name << ": " << warnings(o).front();
            const float difference = fixtures::maxDifference(r.frames[0], o.frames[0]);
            if (same) {
                EXPECT_EQ(difference, 0.0f) << c.name << ": not as with " << other;
            } else {
                // The contrast shows that the scene reacts to the parameter at all; without it the
                // equality above could hold merely because the parameter has no visible effect.
                EXPECT_GT(difference, 0.0f) << c.name << ": the scene does not show " << other;
            }
        }
    }
}

// A range's ends are inside it (but the excluded 0 of sizes), and a value is warned about once
// per render and texture: a parameter set and animated outside its range, over two frames,
// gives one warning; an animation that leaves the range gives its own, naming each end that
// does.
TEST(EndToEnd, RangeWarningsComeOncePerTextureAndParameter) {
    // Sets values at the ends of their ranges, and 1e-6 for sizes, whose range excludes 0. No
    // object draws with "u", and its values are still meant to be checked.
    const fixtures::Rendered ends = fixtures::render(
        R"({"image": {"width": 4, "height": 4}, "textures": {"t": {"params": {
              "tile": 3, "placement_type": 2, "alpha_from_intensity": 2, "invert": 1,
              "w": 1, "h": 1e-6, "jitter": 1, "tile_u": 0, "uv_noise_on": 1,
              "uv_noise_levels": 128, "uv_noise_size": 1e-6}},
            "u": {"params": {"jitter": 0, "uv_noise_levels": 0, "w": 1e-6}}},
          "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"},
                       "color": "t"}]})");
    EXPECT_TRUE(warnings(ends).empty()) << warnings(ends).front();

    // "t" has "w" both set to -1 and animated from 2 to 3, all outside, and gives one warning, for
    // the value set. "u" leaves its range at both ends, so its warning explains both; "v" leaves
    // it at 1.5 alone. Neither "u" nor "v" is drawn, so the warnings do not depend on shading.
    const fixtures::Rendered r = fixtures::render(
        R"({"image": {"width": 4, "height": 4}, "render": {"frames": 2},
          "textures": {"t": {"params": {"w": -1, "placement_type": 1}},
                       "u": {"params": {"w": 0.5}}, "v": {}},
          "animate": [{"texture": "t", "parameter": "w", "from": 2, "to": 3},
                      {"texture": "u", "parameter": "uv_noise_levels", "from": -1, "to": 200},
                      {"texture": "v", "parameter": "jitter", "from": 0.5, "to": 1.5}],
          "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"},
                       "color": "t"}]})");
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(warnings(r),
              (std::vector<std::string>{
                  "test scene: warning: texture \"t\": w -1 lies outside (0, 1]; crop mirrors the "
                  "sector, and place finds no valid UVW (the texture gives its nouvw_color)\n",
                  "test scene: warning: texture \"u\": uv_noise_levels animated from -1.0 to "
                  "200.0 lies outside [0, 128]; at -1.0 the noise adds no level and shifts "
                  "nothing; at 200.0 the texture stops at 128 levels, as every further one has an "
                  "infinite frequency and adds nothing\n",
                  "test scene: warning: texture \"v\": jitter animated from 0.5 to 1.5 lies "
                  "outside [0, 1]; place moves the bitmap by up to (1 - w) times it, which can "
                  "take it partly or wholly out of its tile\n"}));
}

}  // namespace

namespace {

// A refused bitmap name is shown escaped and cut, so that the line stays one line of text
// whatever the scene's name holds; the texture then samples nothing, once per render.
TEST(EndToEnd, ARefusedNameIsReportedOnceEscapedAndCut) {
    // The expected line is this head, the name as shown, and the tail, compared in full and with
    // its newline.
    const std::string head = "[TexCustomBitmap] Refused \"bmpname\" \"";
    const std::string tail =
        "\": a bitmap name must stay inside c:/temp/ (no \"..\" segment, no leading \"/\" or "
        "\"\\\", no \":\").\n";
    // 3 + 130 = 133 bytes, over the limit of 120. The cut keeps "../" and 117 letters and adds
    // three dots, while the last case passes exactly 120 bytes and must come back without dots.
    const std::string longName = "../" + std::string(130, 'a');
    const struct {
        const char* name;
        std::string bmpname;
        // Written as C++ literals, so each backslash of the output is doubled here. The control
        // byte 0x01 becomes the four characters \x01, and a percent sign becomes \x25, which a
        // printf-style format cannot take for a conversion.
        std::string shown;
    } cases[] = {
        {"parent segment", "../x.png", "../x.png"},
        {"leading slash", "/etc/x.png", "/etc/x.png"},
        {"leading backslash and quote", "\\a\"b.png", "\\\\a\\\"b.png"},
        {"drive, control and non-ASCII bytes", "c:\x01\x7f\xc3\xa9", "c:\\x01\\x7f\\xc3\\xa9"},
        {"printf conversions", "../%s%n.png", "../\\x25s\\x25n.png"},
        {"cut at 120 bytes", longName, longName.substr(0, 120) + "..."},
        {"120 bytes are not cut", longName.substr(0, 120), longName.substr(0, 120)},
    };
    for (const auto& c : cases) {
        refhost::Json scene = refhost::Json::parse(
            R"({"image": {"width": 6, "height": 4}, "render": {"frames": 2, "threads": 3},
                "textures": {"t": {"params": {"nouvw_color": [0, 1, 0, 1]}}},
                "objects": [{"rect": [0, 0, 1, 1], "color": "t"}]})");
        // The name is set on the parsed scene and written out by dump(), which escapes it for
        // JSON. Splicing it into the text, as wholeImageScene does, would break on the quote and
        // the backslashes.
        scene["objects"][0]["attributes"]["bmpname"] = c.bmpname;
        const fixtures::Rendered r = fixtures::render(scene.dump());
        ASSERT_EQ(r.frames.size(), 2u) << c.name;
        // Two frames and three threads still give a single message.
        ASSERT_EQ(r.messages.size(), 1u) << c.name;
        std::string line = head;
        line += c.shown;
        line += tail;
        EXPECT_EQ(r.messages[0], line) << c.name;
        EXPECT_EQ(r.summary.refusedNames, 1) << c.name;
        // Expects black, although nouvw_color is green: the coordinates are valid, and it is the
        // bitmap that is lacking. It also differs from the magenta of a bitmap that is named
        // properly but missing. The second frame shows that this lasts after the report.
        expectImage(
            r.frames[1],
            [](int, int) {
                return AColor{0, 0, 0, 1};
            },
            c.name);
    }
}

}  // namespace
