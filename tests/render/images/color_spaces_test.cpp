// Colour as the reference host treats it: bitmaps converted to linear colour when they are
// read (by their format, the space their file names, or the scene's rules) through exact
// curves, frames encoded for their format when they are written, and the scene keys that
// choose the spaces. Expected values come from tests/render/images/color_spaces_model.py, which the
// tables of every stored value are compared with as it runs.
#include "render/images/color_spaces.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "render/engine/host_error.h"
#include "render/images/image_output.h"
#include "render/scene/scene.h"
#include "tests/render/fixtures.h"

namespace {

constexpr float kGrey = 128.0f / 255.0f;
constexpr float kGreyFromSrgb = 0.215860501f;  // [model: 8-bit 128 as sRGB; 16-bit 32896 as sRGB]
constexpr float kHalfFromSrgb = 0.214041144f;  // [model: half 0.5 read as sRGB]
// OpenImageIO's own sRGB curves, which its built-in configuration uses to encode frames, come
// within this of the exact ones of the model.
constexpr float kCurveTolerance = 1e-5f;

// Writes a grey image of value in format, its metadata naming space (none when null).
void writeGrey(const std::string& path, const OIIO::TypeDesc& format, float value,
               const char* space) {
    OIIO::ImageSpec imageSpec(4, 4, 3, format);
    if (space) imageSpec.attribute("oiio:ColorSpace", space);
    const std::vector<float> pixels(4 * 4 * 3, value);
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, imageSpec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close())
        << path;
}

// The bitmaps of the colour tests, written once.
std::string greyFolder() {
    static const std::string folder = [] {
        const std::string dir = fixtures::scratch("colour");
        std::filesystem::create_directories(dir + "/data");
        writeGrey(dir + "/grey.png", OIIO::TypeDesc::UINT8, kGrey, nullptr);
        writeGrey(dir + "/data/grey.png", OIIO::TypeDesc::UINT8, kGrey, nullptr);
        writeGrey(dir + "/grey16.tif", OIIO::TypeDesc::UINT16, kGrey, nullptr);
        writeGrey(dir + "/half.tif", OIIO::TypeDesc::HALF, 0.5f, nullptr);
        writeGrey(dir + "/half.exr", OIIO::TypeDesc::HALF, 0.5f, nullptr);
        writeGrey(dir + "/float.tif", OIIO::TypeDesc::FLOAT, 0.5f, nullptr);
        writeGrey(dir + "/tagged_linear.png", OIIO::TypeDesc::UINT8, kGrey, "linear");
        writeGrey(dir + "/tagged_gamma.png", OIIO::TypeDesc::UINT8, kGrey, "Gamma2.2");
        writeGrey(dir + "/tagged_unknown.png", OIIO::TypeDesc::UINT8, kGrey, "ACEScg");
        writeGrey(dir + "/tagged_escape.png", OIIO::TypeDesc::UINT8, kGrey, "bad\x1b[2J");
        return dir;
    }();
    return folder;
}

std::string greyScene(const std::string& keys, const std::string& bitmap) {
    return R"({"image": {"width": 2, "height": 2}, "render": {"threads": 1, "filtering": false},
      )" + keys +
           R"("textures": {"t": {}},
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": ")" +
           bitmap + R"("}, "color": "t"}]})";
}

// Decoded values are the model's floats to the bit: 8-bit, 16-bit and half bitmaps through
// their tables, float ones (float.tif) converted when read through the same curve.
TEST(ColorSpaces, BitmapsAreReadAsLinearColourByFormatFileOrSceneRule) {
    const struct {
        const char* bitmap;
        std::string keys;
        float linear;
        const char* message;  // a part of the one message expected; null for none
    } cases[] = {
        // By format: integers are sRGB, floats linear.
        {"grey.png", "", kGreyFromSrgb, nullptr},
        {"grey16.tif", "", kGreyFromSrgb, nullptr},
        {"half.tif", "", 0.5f, nullptr},
        {"half.exr", "", 0.5f, nullptr},
        // The space that the file names, unless it is unknown.
        {"tagged_linear.png", "", kGrey, nullptr},
        {"tagged_gamma.png", "", 0.219519719f, nullptr},  // [model: 8-bit 128 as Gamma2.2]
        {"tagged_unknown.png", "", kGreyFromSrgb,
         "\"c:/temp/tagged_unknown.png\": its colour space \"ACEScg\" is unknown here"},
        {"tagged_escape.png", "", kGreyFromSrgb, "its colour space \"bad\\x1b[2J\" is unknown"},
        // The first rule that matches, letter case ignored, over format and file.
        {"grey.png", R"("colorSpaces": {"textures": [{"match": "*.PNG", "space": "linear"}]},)",
         kGrey, nullptr},
        {"data/grey.png",
         R"("colorSpaces": {"textures": [{"match": "data/*", "space": "linear"}]},)", kGrey,
         nullptr},
        {"grey.png", R"("colorSpaces": {"textures": [{"match": "data/*", "space": "linear"}]},)",
         kGreyFromSrgb, nullptr},
        {"tagged_linear.png", R"("colorSpaces": {"textures": [{"match": "*", "space": "srgb"}]},)",
         kGreyFromSrgb, nullptr},
        {"half.exr", R"("colorSpaces": {"textures": [{"match": "*.tif", "space": "linear"},
                                                      {"match": "*.exr", "space": "sRGB"},
                                                      {"match": "*", "space": "linear"}]},)",
         kHalfFromSrgb, nullptr},
        {"float.tif", R"("colorSpaces": {"textures": [{"match": "*", "space": "sRGB"}]},)",
         kHalfFromSrgb, nullptr},
        {"grey.png", R"("colorSpaces": {"textures": [{"match": "*", "space": "Rec709"}]},)",
         0.261481494f, nullptr},  // [model: 8-bit 128 as Rec709]
        // The older keys: one space for every bitmap.
        {"grey.png", R"("colorConversion": {"textures": "none"},)", kGrey, nullptr},
        {"half.exr", R"("colorConversion": {"textures": "srgb_to_linear"},)", kHalfFromSrgb,
         nullptr},
    };
    for (const auto& c : cases) {
        const std::string at = std::string(c.bitmap) + " " + c.keys;
        refhost::RenderOverrides overrides;
        overrides.textureFolder = greyFolder();
        const fixtures::Rendered r = fixtures::render(greyScene(c.keys, c.bitmap), overrides);
        ASSERT_EQ(r.frames.size(), 1u) << at;
        const KivoUtils::AColor p = r.frames[0].pixel(1, 0);
        EXPECT_EQ(p.r, c.linear) << at;
        EXPECT_EQ(p.b, c.linear) << at;
        EXPECT_EQ(p.alpha, 1.0f) << at;
        if (c.message) {
            ASSERT_EQ(r.messages.size(), 1u) << at;
            EXPECT_NE(r.messages[0].find(c.message), std::string::npos) << r.messages[0];
            EXPECT_NE(r.messages[0].find("it is read as sRGB"), std::string::npos) << r.messages[0];
        } else {
            EXPECT_TRUE(r.messages.empty()) << at << ": " << r.messages.front();
        }
    }
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ColorSpaces, FramesAreEncodedForTheirFormatAndRoundedToTheNearestStep) {
    // The frame holds linear, premultiplied colour; (0.5, 0.25, 0.125) at alpha 0.5 is the
    // straight colour (1, 0.5, 0.25).
    const struct {
        const char* file;
        const char* space;  // empty: the format's default
        float frame[4];
        float stored[4];  // in steps of the file's integers, or its floats
        float tolerance;
        bool srgbChunk;  // PNG only: whether the file carries its sRGB chunk
    } cases[] = {
        {"grey.png",
         "",
         {kGreyFromSrgb, kGreyFromSrgb, kGreyFromSrgb, 1},
         {128, 128, 128, 255},  // [model: PNG of opaque grey 0.2158605]
         0,
         true},
        // [model: PNG of (1, 0.5, 0.25) at alpha 0.5, sRGB]
        {"straight.png", "", {0.5f, 0.25f, 0.125f, 0.5f}, {255, 188, 137, 128}, 0, true},
        {"straight_linear.png",
         "linear",
         {0.5f, 0.25f, 0.125f, 0.5f},
         {255, 128, 64, 128},  // [model: PNG of (1, 0.5, 0.25) at alpha 0.5, linear]
         0,
         false},
        {"grey16.tif",
         "",
         {kGreyFromSrgb, kGreyFromSrgb, kGreyFromSrgb, 1},
         {32896, 32896, 32896, 65535},  // [model: 16-bit TIFF of opaque grey 0.2158605]
         0,
         false},
        {"grey.jpg",
         "",
         {kGreyFromSrgb, kGreyFromSrgb, kGreyFromSrgb, 1},
         {128, 128, 128, 0},
         1,
         false},
        {"linear.exr", "", {0.5f, 0.25f, 0.125f, 0.5f}, {0.5f, 0.25f, 0.125f, 0.5f}, 0, false},
        {"encoded.exr",
         "sRGB",
         {0.5f, 0.5f, 0.5f, 1},
         {0.7353570f, 0.7353570f, 0.7353570f, 1},  // [model: opaque grey 0.5 written as sRGB]
         kCurveTolerance,
         false},
    };
    const std::string dir = fixtures::scratch("colour_out");
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.file;
        refhost::FrameImage frame;
        frame.width = 2;
        frame.height = 1;
        frame.rgba.assign(c.frame, c.frame + 4);
        frame.rgba.insert(frame.rgba.end(), c.frame, c.frame + 4);
        refhost::writeImage(path, frame, c.space);

        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);  // the values as stored
        auto in = OIIO::ImageInput::create(path);
        ASSERT_TRUE(in) << path << ": " << OIIO::geterror();
        OIIO::ImageSpec imageSpec;
        ASSERT_TRUE(in->open(path, imageSpec, config)) << path << ": " << in->geterror();
        const int channels = imageSpec.nchannels;
        std::vector<float> px(static_cast<std::size_t>(2 * channels));
        ASSERT_TRUE(in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, px.data())) << path;
        const float steps = imageSpec.format == OIIO::TypeDesc::UINT8    ? 255.0f
                            : imageSpec.format == OIIO::TypeDesc::UINT16 ? 65535.0f
                                                                         : 1.0f;
        // Integers read as floats come back within a float rounding of their step.
        const float tolerance = c.tolerance + (steps > 1.0f ? 0.01f : 0.0f);
        for (int k = 0; k < channels; ++k) {
            EXPECT_NEAR(px[static_cast<std::size_t>(channels + k)] * steps, c.stored[k], tolerance)
                << c.file << " channel " << k;
        }
        if (std::string(c.file).find(".png") != std::string::npos) {
            const bool chunk =
                fileBytes(path).find(std::string("\0\0\0\1sRGB", 8)) != std::string::npos;
            EXPECT_EQ(chunk, c.srgbChunk) << c.file;
        }
    }
}

TEST(ColorSpaces, SceneKeysNameKnownSpaces) {
    const refhost::SceneDescription scene = refhost::parseScene(
        R"({"colorSpaces": {"textures": [{"match": "*.exr", "space": "LINEAR"}],
                            "output": "srgb"}})",
        "test scene", "");
    ASSERT_EQ(scene.textureSpaces.size(), 1u);
    EXPECT_EQ(scene.textureSpaces[0].space, "linear");  // as the configuration spells it
    EXPECT_EQ(scene.outputSpace, "sRGB");

    const struct {
        const char* keys;
        const char* message;
    } errors[] = {
        {R"("colorSpaces": {"textures": [{"match": "*", "space": "ACEScg"}]})",
         "colorSpaces.textures[0].space: unknown colour space \"ACEScg\" (known spaces: linear, "
         "sRGB, Rec709)"},
        {R"("colorSpaces": {"output": "Gamma2.2"})",
         "colorSpaces.output: unknown colour space \"Gamma2.2\""},
        {R"("colorSpaces": {"textures": {"match": "*", "space": "sRGB"}})",
         "colorSpaces.textures: expected an array of"},
        {R"("colorSpaces": {"textures": [{"space": "sRGB"}]})",
         "colorSpaces.textures[0]: needs a non-empty \"match\" pattern"},
        {R"("colorSpaces": {"textures": [{"match": "*"}]})",
         "colorSpaces.textures[0]: needs a \"space\""},
        {R"("colorSpaces": {"texture": []})", "colorSpaces: unknown key \"texture\""},
        {R"("colorSpaces": {}, "colorConversion": {})",
         "give \"colorSpaces\" or the older \"colorConversion\", not both"},
        {R"("colorConversion": {"textures": "linear"})",
         "colorConversion.textures: expected \"none\" or \"srgb_to_linear\", got \"linear\" (or "
         "give the space in \"colorSpaces\")"},
    };
    for (const auto& e : errors) {
        try {
            refhost::parseScene(std::string("{") + e.keys + "}", "test scene", "");
            ADD_FAILURE() << "accepted: " << e.keys;
        } catch (const refhost::HostError& error) {
            EXPECT_NE(std::string(error.what()).find(e.message), std::string::npos) << error.what();
        }
    }
}

// kivo_render with $OCIO naming configuration, rendering base.json into base.exr, its messages
// into base.txt.
std::string commandWithConfiguration(const std::string& configuration, const std::string& base) {
    return "OCIO='" + configuration + "' '" KIVO_RENDER_PATH "' -p '" KIVO_PLUGIN_PATH "' -t '" +
           greyFolder() + "' --strict -q '" + base + ".json' -o '" + base + ".exr' 2>'" + base +
           ".txt'";
}

// The interplay of $OCIO with the exact curves: a configuration's space of a known name is
// decoded by that name's exact curve where the configuration's own conversion is that curve
// ("Gamma2.2" as a 2.2 power), and keeps the configuration's conversion where it gives the name
// another meaning ("sRGB" as a 2.2 power too).
TEST(ColorSpaces, TheExactCurveStandsInOnlyForAConfigurationThatFollowsIt) {
    const std::string dir = fixtures::scratch("ocio");
    std::ofstream(dir + "/config.ocio")
        << "ocio_profile_version: 2\n"
           "roles: {default: linear, scene_linear: linear}\n"
           "file_rules:\n  - !<Rule> {name: Default, colorspace: linear}\n"
           "colorspaces:\n"
           "  - !<ColorSpace> {name: linear, isdata: false}\n"
           "  - !<ColorSpace>\n    name: sRGB\n    isdata: false\n"
           "    from_scene_reference: !<ExponentTransform> {value: 2.2, direction: inverse}\n"
           "  - !<ColorSpace>\n    name: Gamma2.2\n    isdata: false\n"
           "    from_scene_reference: !<ExponentTransform> {value: 2.2, direction: inverse}\n";
    const struct {
        const char* name;
        const char* keys;
        bool exact;  // the model's float to the bit; else the configuration's, near it
    } cases[] = {
        {"srgb", "", false},
        {"gamma", R"("colorSpaces": {"textures": [{"match": "*", "space": "Gamma2.2"}]},)", true},
    };
    constexpr float kGreyFromGamma = 0.219519719f;  // [model: 8-bit 128 as Gamma2.2]
    for (const auto& c : cases) {
        const std::string base = dir + "/" + c.name;
        std::ofstream(base + ".json") << greyScene(c.keys, "grey.png");
        const std::string command = commandWithConfiguration(dir + "/config.ocio", base);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream err(base + ".txt");
        const std::string messages((std::istreambuf_iterator<char>(err)),
                                   std::istreambuf_iterator<char>());
        EXPECT_TRUE(messages.empty()) << c.name << ": " << messages;
        OIIO::ImageBuf image(base + ".exr");
        ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
        float px[4] = {};
        image.getpixel(1, 0, px);
        if (c.exact) {
            EXPECT_EQ(px[0], kGreyFromGamma) << c.name;
        } else {
            EXPECT_NEAR(px[0], kGreyFromGamma, kCurveTolerance) << c.name;
        }
    }
}

std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The tables of every stored value hold the model's curves to the bit: each colour entry the
// exact curve of its code's value in double, rounded once to float (8-bit 137 decodes from
// sRGB to 0.25015828, where OpenImageIO's own curve gives 0.250155032), and each alpha entry
// the code's value, as the model's linear table holds it.
TEST(ColorSpaces, TablesHoldTheExactCurvesOfTheModel) {
    const std::string command =
        "python3 '" KIVO_RENDER_TESTS_DIR "/images/color_spaces_model.py' --tables";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe) << command;
    std::string text;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, got);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;

    std::istringstream in(text);
    std::string word;
    int tables = 0;
    while (in >> word) {
        ASSERT_EQ(word, "table") << "after " << tables << " tables";
        std::string space, format;
        std::size_t count = 0;
        in >> space >> format >> count;
        const OIIO::TypeDesc type = format == "uint8"    ? OIIO::TypeDesc::UINT8
                                    : format == "uint16" ? OIIO::TypeDesc::UINT16
                                                         : OIIO::TypeDesc::HALF;
        const auto table = refhost::channelTable(type, space);
        ASSERT_TRUE(table) << space << " " << format;
        ASSERT_EQ(table->colour.size(), count) << space << " " << format;
        int wrong = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::string entry;
            in >> entry;
            const float colour = table->colour[i];
            const bool nan = entry == "nan";
            const std::uint32_t bits =
                nan ? 0 : static_cast<std::uint32_t>(std::stoul(entry, nullptr, 16));
            const bool same = nan ? std::isnan(colour) : bitsOf(colour) == bits;
            // The alpha entries of every space are the codes' values: the model's linear table.
            const bool sameAlpha = space != "linear" || bitsOf(table->alpha[i]) == bits;
            if ((!same || !sameAlpha) && ++wrong <= 5) {
                ADD_FAILURE() << space << " " << format << " code " << i << ": colour "
                              << std::hexfloat << colour << ", alpha " << table->alpha[i]
                              << ", model " << entry;
            }
        }
        EXPECT_EQ(wrong, 0) << space << " " << format;
        ++tables;
    }
    EXPECT_EQ(tables, 9);
}

}  // namespace
