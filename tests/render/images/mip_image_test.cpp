// The in-memory bitmap behind the "BitmapBuffer" sampler: reading, point and filtered lookups
// against OpenImageIO's own interpolation, and the mip pyramid.
#include "render/images/mip_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/images/color_spaces.h"
#include "tests/render/fixtures.h"

namespace {

using KivoUtils::AColor;
using refhost::MipImage;

void expectNear(const AColor& got, const AColor& want, float tolerance, const std::string& at) {
    EXPECT_NEAR(got.r, want.r, tolerance) << at;
    EXPECT_NEAR(got.g, want.g, tolerance) << at;
    EXPECT_NEAR(got.b, want.b, tolerance) << at;
    EXPECT_NEAR(got.alpha, want.alpha, tolerance) << at;
}

// The bitmap name in the test folder, read in space (empty: the space that the file names).
std::shared_ptr<const MipImage> load(const std::string& name, const std::string& space = "") {
    std::string error;
    auto image = MipImage::read(fixtures::bitmapFolder() + "/" + name, space, &error);
    EXPECT_TRUE(image) << name << ": " << error;
    return image;
}

std::string where(double u, double v) {
    return "at u=" + std::to_string(u) + " v=" + std::to_string(v);
}

const double kCoordinates[][2] = {{0.5, 0.5},   {0.03, 0.97}, {0.0, 0.0},
                                  {1.0, 1.0},   {0.31, 0.62}, {-0.2, 0.4},
                                  {1.45, -0.7}, {7.01, 3.3},  {0.999, 0.001}};

TEST(MipImage, PointLookupsMatchOpenImageIOBilinearWithPeriodicWrap) {
    for (const char* name : {"pattern.png", "alpha.png", "float.exr"}) {
        auto image = load(name);
        ASSERT_TRUE(image);
        for (const auto& uv : kCoordinates) {
            expectNear(image->lookupPoint(static_cast<float>(uv[0]), static_cast<float>(uv[1]), 1),
                       fixtures::referenceSample(name, uv[0], uv[1], OIIO::ImageBuf::WrapPeriodic),
                       2e-5f, std::string(name) + " " + where(uv[0], uv[1]));
        }
    }
}

TEST(MipImage, VRunsUpFromTheBottomOfTheImage) {
    auto image = load("pattern.png", "linear");
    ASSERT_TRUE(image);
    // Nearest lookups at the centres of the four corner texels.
    const float du = 0.5f / 16, dv = 0.5f / 12;
    const struct {
        float u, v;
        int x, y;
    } corners[] = {
        {du, 1 - dv, 0, 0}, {1 - du, 1 - dv, 15, 0}, {du, dv, 0, 11}, {1 - du, dv, 15, 11}};
    for (const auto& c : corners) {
        expectNear(image->lookupPoint(c.u, c.v, 0), image->texel(0, c.x, c.y), 0.0f,
                   where(c.u, c.v));
    }
    EXPECT_FLOAT_EQ(image->texel(0, 15, 0).r, 240.0f / 255.0f);
    EXPECT_FLOAT_EQ(image->texel(0, 0, 11).g, 231.0f / 255.0f);
}

TEST(MipImage, StoredValuesPassUnchangedInTheLinearSpace) {
    // Straight alpha stays straight (no premultiplication), grey fills r, g and b, floats
    // above 1 survive. 8-bit values compare to a float rounding (one step is 4e-3).
    auto alpha = load("alpha.png", "linear");
    auto floats = load("float.exr");
    ASSERT_TRUE(alpha && floats);
    expectNear(alpha->texel(0, 7, 0), AColor{224 / 255.0f, 1.0f, 1.0f, 138 / 255.0f}, 1e-6f,
               "alpha.png");
    expectNear(floats->texel(0, 3, 0), AColor{0.75f, 3.0f, 0.125f, 0.5f}, 0.0f, "float.exr");

    const std::string grey = fixtures::bitmapFolder() + "/grey.png";
    const float fill[4] = {0.4f, 0.9f, 0.9f, 1.0f};
    samples::write(samples::Canvas(4, 4, fill), grey, 1);
    std::string error;
    auto image = MipImage::read(grey, "linear", &error);
    ASSERT_TRUE(image) << error;
    expectNear(image->texel(0, 1, 1), AColor{102 / 255.0f, 102 / 255.0f, 102 / 255.0f, 1.0f}, 1e-6f,
               "grey.png");
    // Read in the space it names, as by default, the PNG is decoded from sRGB.
    auto decoded = MipImage::read(grey, "", &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_NEAR(decoded->texel(0, 1, 1).r, std::pow((0.4 + 0.055) / 1.055, 2.4), 1e-5);
}

TEST(MipImage, EveryFormatOfTheSamplesReads) {
    const std::string dir = fixtures::bitmapFolder() + "/formats";
    const float a[4] = {0.2f, 0.4f, 0.6f, 1.0f}, b[4] = {0.8f, 0.6f, 0.4f, 1.0f};
    const samples::Canvas canvas = samples::checker(32, 4, a, b);
    std::filesystem::create_directories(dir);
    for (const char* name : {"c.png", "c.jpg", "c.tif", "c.exr"}) {
        samples::write(canvas, dir + "/" + name, 3);
        std::string error;
        auto image = MipImage::read(dir + "/" + name, "linear", &error);
        ASSERT_TRUE(image) << name << ": " << error;
        EXPECT_EQ(image->width(), 32) << name;
        // JPEG is lossy; the others hold 8-bit or float values.
        expectNear(image->texel(0, 3, 3), AColor{a[0], a[1], a[2], 1.0f}, 0.03f, name);
        expectNear(image->texel(0, 12, 3), AColor{b[0], b[1], b[2], 1.0f}, 0.03f, name);
    }
}

TEST(MipImage, UnreadableFilesGiveNoImageAndAReason) {
    const std::string junk = fixtures::bitmapFolder() + "/junk.png";
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not an image", f);
    std::fclose(f);
    for (const std::string& path :
         {fixtures::bitmapFolder() + "/missing.png", junk, fixtures::bitmapFolder()}) {
        std::string error;
        EXPECT_FALSE(MipImage::read(path, "", &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

TEST(MipImage, FilteredLookupsBelowOneTexelAreBilinearWithTheTilingAsWrap) {
    auto image = load("alpha.png");
    ASSERT_TRUE(image);
    const float footprint = 0.5f / 8;  // half a texel
    for (const auto& uv : kCoordinates) {
        const float u = static_cast<float>(uv[0]), v = static_cast<float>(uv[1]);
        const std::string at = where(u, v);
        expectNear(image->lookupFiltered(u, v, footprint, footprint, 1),
                   fixtures::referenceSample("alpha.png", u, v, OIIO::ImageBuf::WrapPeriodic),
                   2e-5f, "tile 1 " + at);
        expectNear(image->lookupFiltered(u, v, footprint, footprint, 0),
                   fixtures::referenceSample("alpha.png", u, v, OIIO::ImageBuf::WrapBlack), 2e-5f,
                   "tile 0 " + at);
    }
    // Tiling in one direction only: periodic along it, black a texel or more beyond the other.
    const AColor none{0, 0, 0, 0};
    const AColor inside = image->lookupFiltered(0.3f, 0.6f, footprint, footprint, 1);
    expectNear(image->lookupFiltered(2.3f, 0.6f, footprint, footprint, 2), inside, 1e-6f,
               "tile 2 along u");
    expectNear(image->lookupFiltered(0.3f, 2.6f, footprint, footprint, 2), none, 0.0f,
               "tile 2 along v");
    expectNear(image->lookupFiltered(0.3f, -1.4f, footprint, footprint, 3), inside, 1e-6f,
               "tile 3 along v");
    expectNear(image->lookupFiltered(-0.7f, 0.6f, footprint, footprint, 3), none, 0.0f,
               "tile 3 along u");
}

TEST(MipImage, PyramidLevelsKeepTheMeanAndWideFootprintsAverage) {
    // An odd-sized image checks the area weights of the box filter: every level has the mean
    // of the full image.
    OIIO::ImageBuf rgba(OIIO::ImageSpec(37, 23, 4, OIIO::TypeDesc::FLOAT));
    float* p = static_cast<float*>(rgba.localpixels());
    double mean[4] = {0, 0, 0, 0};
    for (int i = 0; i < 37 * 23 * 4; ++i) {
        p[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f;
        mean[i % 4] += p[i] / (37.0 * 23.0);
    }
    auto image = MipImage::fromRgba(rgba);
    ASSERT_EQ(image->levelCount(), 6);  // 37x23, 18x11, 9x5, 4x2, 2x1, 1x1
    EXPECT_EQ(image->levelWidth(1), 18);
    EXPECT_EQ(image->levelHeight(3), 2);
    for (int level = 0; level < image->levelCount(); ++level) {
        double sum[4] = {0, 0, 0, 0};
        const int w = image->levelWidth(level), h = image->levelHeight(level);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const AColor c = image->texel(level, x, y);
                sum[0] += c.r / (w * h);
                sum[1] += c.g / (w * h);
                sum[2] += c.b / (w * h);
                sum[3] += c.alpha / (w * h);
            }
        }
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(sum[c], mean[c], 1e-5) << "level " << level;
    }

    // A one-texel checker seen through footprints of 2 and of 64 texels is flat grey.
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    auto checker = MipImage::fromRgba(samples::checker(64, 64, black, white).image());
    for (float texels : {2.0f, 64.0f}) {
        const AColor c = checker->lookupFiltered(0.37f, 0.71f, texels / 64, texels / 64, 1);
        EXPECT_NEAR(c.r, 0.5f, 1e-5f) << texels << " texels";
        EXPECT_NEAR(c.alpha, 1.0f, 1e-6f) << texels << " texels";
    }
    // Half a texel: the checker itself.
    const AColor sharp = checker->lookupFiltered(0.5f / 64, 0.5f / 64, 0.5f / 64, 0.5f / 64, 1);
    EXPECT_NEAR(std::fabs(sharp.r - 0.5f), 0.5f, 1e-5f);
}

TEST(MipImage, NonFiniteCoordinatesGiveNoColour) {
    auto image = load("pattern.png");
    ASSERT_TRUE(image);
    const float nan = std::nanf(""), inf = INFINITY;
    for (const float bad : {nan, inf, -inf}) {
        expectNear(image->lookupPoint(bad, 0.5f, 1), AColor{0, 0, 0, 0}, 0.0f, "point");
        expectNear(image->lookupFiltered(0.5f, bad, 0.01f, 0.01f, 1), AColor{0, 0, 0, 0}, 0.0f,
                   "filtered");
    }
    // A non-finite footprint falls back to the sharpest level.
    expectNear(image->lookupFiltered(0.3f, 0.3f, nan, inf, 1),
               image->lookupFiltered(0.3f, 0.3f, 0, 0, 1), 0.0f, "footprint");
}

// Bitmaps held as stored (8 and 16 bits, halves through tables) answer every texel and lookup
// with the very bits of the plain RGBA float layout, in every space, and take less memory;
// premultiplied ones (OpenEXR, TIFF with associated alpha) are made straight when read in
// both layouts, with the same bits, and keep their stored values where every alpha is 0 or 1.
TEST(MipImage, BitmapsHeldAsStoredLookUpAsTheRgbaFloatLayout) {
    const std::string dir = fixtures::scratch("layouts");
    // Odd sizes exercise the pyramid's area weights; values cover every 8-bit step, and the
    // float formats values above 1, below 0 and tiny ones.
    const float fill[4] = {0, 0, 0, 1};
    samples::Canvas canvas(37, 23, fill);
    for (std::size_t i = 0; i < canvas.rgba.size(); ++i) {
        canvas.rgba[i] = static_cast<float>((i * 7919) % 256) / 255.0f;
    }
    samples::Canvas wide = canvas;
    for (std::size_t i = 0; i < wide.rgba.size(); i += 5) {
        wide.rgba[i] = (i % 3 == 0) ? -0.25f : (i % 3 == 1) ? 7.5f : 1e-6f;
    }
    // Alpha of 0 or 1 alone: premultiplied colour is straight already.
    samples::Canvas binary = canvas;
    for (std::size_t i = 3; i < binary.rgba.size(); i += 4) binary.rgba[i] = (i / 4) % 3 ? 1 : 0;
    struct Case {
        const char* name;
        int channels;
        OIIO::TypeDesc format;
        const samples::Canvas* pixels;
        bool smaller;       // held in fewer bytes than four floats a texel
        bool straightTiff;  // a TIFF with unassociated alpha (the others have associated alpha)
    };
    const Case cases[] = {
        {"grey8.png", 1, OIIO::TypeDesc::UINT8, &canvas, true, false},
        {"grey_alpha8.png", 2, OIIO::TypeDesc::UINT8, &canvas, true, false},
        {"rgb8.tif", 3, OIIO::TypeDesc::UINT8, &canvas, true, false},
        {"rgba8.png", 4, OIIO::TypeDesc::UINT8, &canvas, true, false},
        {"rgb8.jpg", 3, OIIO::TypeDesc::UINT8, &canvas, true, false},
        {"rgb16.png", 3, OIIO::TypeDesc::UINT16, &canvas, true, false},
        {"rgba16_straight.tif", 4, OIIO::TypeDesc::UINT16, &canvas, true, true},
        {"rgba16.tif", 4, OIIO::TypeDesc::UINT16, &canvas, false, false},
        {"rgba8_binary_alpha.tif", 4, OIIO::TypeDesc::UINT8, &binary, true, false},
        {"grey_half.exr", 1, OIIO::TypeDesc::HALF, &wide, true, false},
        {"rgba_half.exr", 4, OIIO::TypeDesc::HALF, &wide, false, false},
        {"rgb_float.exr", 3, OIIO::TypeDesc::FLOAT, &wide, true, false},
        {"rgba_float.exr", 4, OIIO::TypeDesc::FLOAT, &wide, false, false},
    };
    std::vector<std::string> spaces = {""};
    for (const char* name : {"linear", "sRGB", "Rec709"}) {
        if (!refhost::knownColorSpace(name).empty()) spaces.push_back(name);
    }
    const auto bits = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    const auto same = [&bits](const AColor& a, const AColor& b) {
        return bits(a.r) == bits(b.r) && bits(a.g) == bits(b.g) && bits(a.b) == bits(b.b) &&
               bits(a.alpha) == bits(b.alpha);
    };
    const auto shown = [](const AColor& c) {
        return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
               ", " + std::to_string(c.alpha) + ")";
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        OIIO::ImageBuf image = c.pixels->image(c.channels);
        if (c.straightTiff) image.specmod().attribute("oiio:UnassociatedAlpha", 1);
        ASSERT_TRUE(image.write(path, c.format)) << c.name << ": " << image.geterror();
        for (const std::string& space : spaces) {
            const std::string at = std::string(c.name) + " in \"" + space + "\"";
            std::string error;
            refhost::LoadOptions plain;
            plain.layout = refhost::TexelLayout::RgbaFloat;
            refhost::LoadOptions stored;
            stored.threads = 4;
            auto want = MipImage::read(path, space, &error, nullptr, plain);
            auto got = MipImage::read(path, space, &error, nullptr, stored);
            ASSERT_TRUE(want && got) << at << ": " << error;
            ASSERT_EQ(got->levelCount(), want->levelCount()) << at;
            if (c.smaller) {
                EXPECT_LT(got->texelBytes(), want->texelBytes()) << at;
            }
            for (int level = 0; level < want->levelCount(); ++level) {
                for (int y = 0; y < want->levelHeight(level); ++y) {
                    for (int x = 0; x < want->levelWidth(level); ++x) {
                        const AColor a = got->texel(level, x, y), b = want->texel(level, x, y);
                        ASSERT_TRUE(same(a, b))
                            << at << ", level " << level << " texel " << x << ", " << y << ": "
                            << shown(a) << " against " << shown(b);
                    }
                }
            }
            for (const auto& uv : kCoordinates) {
                const float u = static_cast<float>(uv[0]), v = static_cast<float>(uv[1]);
                for (int mode : {0, 1}) {
                    EXPECT_TRUE(same(got->lookupPoint(u, v, mode), want->lookupPoint(u, v, mode)))
                        << at << ", point mode " << mode << " " << where(u, v);
                }
                for (float footprint : {0.01f, 0.07f, 0.3f, 2.0f}) {
                    for (int tiling = 0; tiling < 4; ++tiling) {
                        EXPECT_TRUE(same(got->lookupFiltered(u, v, footprint, footprint, tiling),
                                         want->lookupFiltered(u, v, footprint, footprint, tiling)))
                            << at << ", footprint " << footprint << " tiling " << tiling << " "
                            << where(u, v);
                    }
                }
            }
        }
    }
}

}  // namespace
