// Every kind of bitmap read as it is stored: a corpus of small files of every format, colour
// type, bit depth and alpha association that the test writes itself (OpenImageIO writes what
// it can, tests/render/images/bitmap_corpus.py the rest), each read and rendered 1:1 and compared
// texel for texel with an independent reading of the values it stores: made straight here and
// decoded with the exact sRGB curve in double.
#include <OpenImageIO/half.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/images/mip_image.h"
#include "tests/render/fixtures.h"

namespace {

double srgbToLinear(double e) {
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// A file of the corpus and the values it stores.
struct CorpusFile {
    std::string name;
    std::string made;  // how it was written
    int width = 16;
    int height = 16;
    double max = 255;  // stored codes run from 0 to max; 0 for stored floats
    // As stored, four a texel: r, g, b (premultiplied when premultiplied) and alpha.
    std::vector<double> rgba;
    bool premultiplied = false;
    bool linear = false;  // else sRGB-encoded
    bool lossy = false;   // rgba holds what OpenImageIO decodes, not what was encoded
};

// What one texel of a file stands for, worked out from the stored values alone.
struct Texel {
    double encoded[3];  // straight colour as encoded
    double linear[3];   // straight linear colour
    double alpha;
};

Texel expectedTexel(const CorpusFile& f, std::size_t i) {
    const double scale = f.max > 0 ? f.max : 1.0;
    Texel t{};
    t.alpha = f.rgba[i * 4 + 3] / scale;
    for (int c = 0; c < 3; ++c) {
        double e = f.rgba[i * 4 + c] / scale;
        if (f.premultiplied && t.alpha > 0.0) e /= t.alpha;
        t.encoded[c] = e;
        t.linear[c] = f.linear ? e : srgbToLinear(e);
    }
    return t;
}

// Whether got lies within one float step of the exact value want.
bool withinOneStep(float got, double want) {
    const float nearest = std::fabs(static_cast<float>(want));
    const double step = std::nextafter(nearest, INFINITY) - nearest;
    return std::fabs(got - want) <= step;
}

// A value of texel i in [0, 1), different for every salt; texels 0 and 1 take 0 and 1.
double spread(int i, int salt) {
    if (i < 2) return (i + salt) % 2 == 0 ? 0.0 : 1.0;
    const double x = (i * 0.6180339887498949 + salt * 0.4142135623730951) * (salt + 3);
    return x - std::floor(x);
}

// The channels of a file that OpenImageIO writes: their names, and their values as stored.
struct Written {
    std::vector<std::string> names;
    std::vector<double> channels;  // as stored: codes, or floats that the format holds exactly
};

void writeWithOpenImageIO(const std::string& path, const CorpusFile& f, const Written& w,
                          const OIIO::TypeDesc& format, int alpha,
                          const std::vector<std::pair<const char*, int>>& attributes) {
    const int n = static_cast<int>(w.names.size());
    OIIO::ImageSpec header(f.width, f.height, n, format);
    header.channelnames = w.names;
    header.alpha_channel = alpha;
    header.z_channel = -1;
    for (int c = 0; c < n; ++c) {
        if (w.names[c] == "Z") header.z_channel = c;
    }
    for (const auto& [name, value] : attributes) header.attribute(name, value);
    // Values in the stored format, so that nothing is rounded on the way.
    std::vector<unsigned char> data(w.channels.size() * format.size());
    for (std::size_t i = 0; i < w.channels.size(); ++i) {
        const double v = w.channels[i];
        if (format == OIIO::TypeDesc::UINT8) {
            data[i] = static_cast<unsigned char>(v);
        } else if (format == OIIO::TypeDesc::UINT16) {
            reinterpret_cast<std::uint16_t*>(data.data())[i] = static_cast<std::uint16_t>(v);
        } else if (format == OIIO::TypeDesc::HALF) {
            reinterpret_cast<half*>(data.data())[i] = half(static_cast<float>(v));
        } else {
            reinterpret_cast<float*>(data.data())[i] = static_cast<float>(v);
        }
    }
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, header) && out->write_image(format, data.data()) &&
                out->close())
        << path << ": " << (out ? out->geterror() : OIIO::geterror());
}

// Integer texels of every kind: r, g, b with alpha, straight or premultiplied (each colour
// code at most the alpha code); texel 2 is 128 128 128 128, and texel 3 has alpha 0 and a
// colour, which stays as stored.
std::vector<double> integerTexels(int count, double max, bool premultiplied) {
    std::vector<double> rgba;
    for (int i = 0; i < count; ++i) {
        const double a = std::round(spread(i, 1) * max);
        for (int c = 0; c < 3; ++c) {
            const double top = premultiplied ? a : max;
            rgba.push_back(std::round(spread(i, c + 2) * top));
        }
        rgba.push_back(a);
    }
    const double half = std::round(max * 128.0 / 255.0);
    for (int c = 0; c < 4; ++c) rgba[2 * 4 + c] = half;
    const double hidden[4] = {std::round(max * 0.3), 0, max, 0};
    for (int c = 0; c < 4; ++c) rgba[3 * 4 + c] = hidden[c];
    return rgba;
}

// Float texels: straight colour from -0.25 to 4, alpha from 0 to 1, stored premultiplied when
// premultiplied, and rounded to format (half or float); texel 2 is (0.375, 0.00025, 0.375) at
// alpha 0.25 (premultiplied: straight 1.5, 0.001, 1.5), texel 3 a colour at alpha 0.
std::vector<double> floatTexels(int count, const OIIO::TypeDesc& format, bool premultiplied) {
    const auto stored = [&format](double v) {
        return format == OIIO::TypeDesc::HALF ? static_cast<double>(half(static_cast<float>(v)))
                                              : static_cast<double>(static_cast<float>(v));
    };
    std::vector<double> rgba;
    for (int i = 0; i < count; ++i) {
        const double a = stored(spread(i, 1));
        for (int c = 0; c < 3; ++c) {
            const double straight = -0.25 + 4.25 * spread(i, c + 2);
            rgba.push_back(stored(premultiplied ? straight * a : straight));
        }
        rgba.push_back(a);
    }
    const double example[4] = {0.375, 0.00025, 0.375, 0.25};
    const double hidden[4] = {0.5, 0.25, 2.0, 0.0};
    for (int c = 0; c < 4; ++c) {
        rgba[2 * 4 + c] = stored(example[c]);
        rgba[3 * 4 + c] = stored(hidden[c]);
    }
    return rgba;
}

// Smooth ramps for lossy formats, which keep them to a few steps.
std::vector<double> smoothTexels(int width, int height) {
    std::vector<double> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgba.insert(rgba.end(), {x * 15.0 + 10, y * 13.0 + 20, (x + y) * 7.0 + 15, 255});
        }
    }
    return rgba;
}

// The stored channels of a file whose channels are the named ones, from r, g, b and alpha
// (rgba); the file's own r, g, b and alpha then follow from the names: Y is grey, a missing
// B reads as 0, Z is no alpha.
Written channelsOf(const std::vector<std::string>& names, const std::vector<double>& rgba,
                   double one, CorpusFile& f) {
    Written w;
    w.names = names;
    f.rgba.clear();
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const double* t = &rgba[i * 4];
        double r = 0, g = 0, b = 0, a = one;
        for (const std::string& name : names) {
            const double v = name == "R"   ? t[0]
                             : name == "G" ? t[1]
                             : name == "B" ? t[2]
                             : name == "Y" ? t[1]
                             : name == "A" ? t[3]
                                           : t[3] * 0.5 + 1.0;  // Z: some depth
            w.channels.push_back(v);
            if (name == "R") r = v;
            if (name == "G") g = v;
            if (name == "B") b = v;
            if (name == "Y") r = g = b = v;
            if (name == "A") a = v;
        }
        f.rgba.insert(f.rgba.end(), {r, g, b, a});
    }
    return w;
}

void runOrFail(const std::string& command) {
    const int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << command;
}

// A tiled, mip-mapped copy by maketx of the file from of files, named to.
CorpusFile makeTexture(const std::string& folder, const std::vector<CorpusFile>& files,
                       const std::string& from, const std::string& to) {
    runOrFail("maketx '" + folder + "/" + from + "' -o '" + folder + "/" + to + "'");
    const auto source = std::find_if(files.begin(), files.end(),
                                     [&from](const CorpusFile& f) { return f.name == from; });
    CorpusFile f = *source;
    f.name = to;
    f.made = "maketx, tiled and mip-mapped, of " + from;
    return f;
}

// The files that OpenImageIO writes (and maketx makes tiled and mip-mapped), into folder.
void writeOpenImageIOFiles(const std::string& folder, std::vector<CorpusFile>& files) {
    const int count = 16 * 16;
    const auto add = [&](CorpusFile f, const std::vector<std::string>& names, int alpha,
                         const OIIO::TypeDesc& format, const std::vector<double>& rgba,
                         const std::vector<std::pair<const char*, int>>& attributes) {
        const double one = f.max > 0 ? f.max : 1.0;
        const Written w = channelsOf(names, rgba, one, f);
        writeWithOpenImageIO(folder + "/" + f.name, f, w, format, alpha, attributes);
        files.push_back(f);
    };
    const std::vector<std::string> rgb = {"R", "G", "B"}, rgbaNames = {"R", "G", "B", "A"};
    const std::vector<std::pair<const char*, int>> none,
        unassociated = {{"oiio:UnassociatedAlpha", 1}};
    const auto file = [](const char* name, const char* made, double max, bool premultiplied) {
        CorpusFile f;
        f.name = name;
        f.made = made;
        f.max = max;
        f.premultiplied = premultiplied;
        f.linear = max == 0;
        return f;
    };
    const OIIO::TypeDesc u8 = OIIO::TypeDesc::UINT8, u16 = OIIO::TypeDesc::UINT16,
                         f16 = OIIO::TypeDesc::HALF, f32 = OIIO::TypeDesc::FLOAT;

    // TIFF: ExtraSamples says associated alpha unless the file is written unassociated.
    add(file("tiff_rgb8.tif", "OpenImageIO: TIFF RGB, 8 bits", 255, false), rgb, -1, u8,
        integerTexels(count, 255, false), none);
    add(file("tiff_rgba8_assoc.tif", "OpenImageIO: TIFF RGBA, 8 bits, associated alpha", 255, true),
        rgbaNames, 3, u8, integerTexels(count, 255, true), none);
    add(file("tiff_rgba8_unassoc.tif", "OpenImageIO: TIFF RGBA, 8 bits, unassociated alpha", 255,
             false),
        rgbaNames, 3, u8, integerTexels(count, 255, false), unassociated);
    add(file("tiff_rgba16_assoc.tif", "OpenImageIO: TIFF RGBA, 16 bits, associated alpha", 65535,
             true),
        rgbaNames, 3, u16, integerTexels(count, 65535, true), none);
    add(file("tiff_rgba16_unassoc.tif", "OpenImageIO: TIFF RGBA, 16 bits, unassociated alpha",
             65535, false),
        rgbaNames, 3, u16, integerTexels(count, 65535, false), unassociated);
    add(file("tiff_ya8_assoc.tif", "OpenImageIO: TIFF grey and alpha, 8 bits, associated", 255,
             true),
        {"Y", "A"}, 1, u8, integerTexels(count, 255, true), none);
    add(file("tiff_rgba_float_assoc.tif", "OpenImageIO: TIFF RGBA float, associated alpha", 0,
             true),
        rgbaNames, 3, f32, floatTexels(count, f32, true), none);
    // EXIF orientation 6 (rotated 90 degrees) is ignored: 16 x 8 texels as stored.
    {
        CorpusFile f = file("tiff_orientation6.tif", "OpenImageIO: TIFF RGB, 8 bits, Orientation 6",
                            255, false);
        f.height = 8;
        add(f, rgb, -1, u8, integerTexels(16 * 8, 255, false), {{"Orientation", 6}});
    }
    // OpenEXR: always premultiplied; only A is alpha, colour by name.
    add(file("exr_rgba_half.exr", "OpenImageIO: OpenEXR RGBA half", 0, true), rgbaNames, 3, f16,
        floatTexels(count, f16, true), none);
    add(file("exr_rgba_float.exr", "OpenImageIO: OpenEXR RGBA float", 0, true), rgbaNames, 3, f32,
        floatTexels(count, f32, true), none);
    add(file("exr_rgb_half.exr", "OpenImageIO: OpenEXR RGB half", 0, true), rgb, -1, f16,
        floatTexels(count, f16, false), none);
    add(file("exr_y_half.exr", "OpenImageIO: OpenEXR Y half", 0, true), {"Y"}, -1, f16,
        floatTexels(count, f16, false), none);
    add(file("exr_ya_float.exr", "OpenImageIO: OpenEXR Y, A float", 0, true), {"Y", "A"}, 1, f32,
        floatTexels(count, f32, true), none);
    add(file("exr_rgbz_float.exr", "OpenImageIO: OpenEXR R, G, B, Z float", 0, true),
        {"R", "G", "B", "Z"}, -1, f32, floatTexels(count, f32, false), none);
    add(file("exr_rg_half.exr", "OpenImageIO: OpenEXR R, G half", 0, true), {"R", "G"}, -1, f16,
        floatTexels(count, f16, false), none);
    add(file("exr_yz_half.exr", "OpenImageIO: OpenEXR Y, Z half", 0, true), {"Y", "Z"}, -1, f16,
        floatTexels(count, f16, false), none);
    add(file("exr_a_half.exr", "OpenImageIO: OpenEXR A half", 0, true), {"A"}, 0, f16,
        floatTexels(count, f16, true), none);
    // JPEG: lossy; compared with what OpenImageIO decodes.
    {
        CorpusFile f = file("jpeg_baseline.jpg", "OpenImageIO: JPEG baseline RGB", 255, false);
        f.lossy = true;
        const std::vector<double> ramps = smoothTexels(16, 16);
        add(f, rgb, -1, u8, ramps, {{"CompressionQuality", 95}});
        f.name = "jpeg_progressive.jpg";
        f.made = "OpenImageIO: JPEG progressive RGB";
        add(f, rgb, -1, u8, ramps, {{"jpeg:progressive", 1}});
        f.name = "jpeg_grey.jpg";
        f.made = "OpenImageIO: JPEG grey";
        add(f, {"Y"}, -1, u8, ramps, none);
    }
    // maketx: tiled and mip-mapped copies of two of them, the full resolution unchanged.
    const std::pair<const char*, const char*> textures[] = {
        {"tiff_rgba8_assoc.tif", "maketx_rgba8_assoc.tif"},
        {"exr_rgba_half.exr", "maketx_rgba_half.exr"}};
    for (const auto& texture : textures) {
        CorpusFile made = makeTexture(folder, files, texture.first, texture.second);
        files.push_back(made);
    }
}

// The files that the generator script writes, as its manifest lists them.
void writeScriptFiles(const std::string& folder, std::vector<CorpusFile>& files) {
    runOrFail("python3 '" KIVO_RENDER_TESTS_DIR "/images/bitmap_corpus.py' '" + folder + "'");
    std::ifstream in(folder + "/manifest.json");
    const nlohmann::json manifest = nlohmann::json::parse(in);
    for (const auto& e : manifest) {
        CorpusFile f;
        f.name = e.at("file").get<std::string>();
        f.made = e.at("made").get<std::string>();
        f.width = e.at("width").get<int>();
        f.height = e.at("height").get<int>();
        f.max = e.at("max").get<double>();
        f.rgba = e.at("rgba").get<std::vector<double>>();
        f.linear = e.at("space").get<std::string>() == "linear";
        f.lossy = e.at("lossy").get<bool>();
        files.push_back(f);
    }
}

// A lossy file's values as OpenImageIO decodes them, 8 bits a channel, in place of the ones
// encoded, which they must stay near.
void takeDecodedValues(const std::string& folder, CorpusFile& f) {
    const std::string path = folder + "/" + f.name;
    auto in = OIIO::ImageInput::open(path);
    ASSERT_TRUE(in) << path << ": " << OIIO::geterror();
    const int n = in->spec_dimensions(0).nchannels;
    ASSERT_TRUE(n == 1 || n == 3) << path;
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(f.width) * f.height * n);
    ASSERT_TRUE(in->read_image(0, 0, 0, n, OIIO::TypeDesc::UINT8, codes.data())) << path;
    int far = 0;
    for (std::size_t i = 0; i < codes.size() / n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double decoded = codes[i * n + (n == 1 ? 0 : c)];
            if (std::fabs(decoded - f.rgba[i * 4 + c]) > 24) ++far;
            f.rgba[i * 4 + c] = decoded;
        }
        f.rgba[i * 4 + 3] = 255;
    }
    // Lossy, but the image it was meant to be.
    EXPECT_LT(far, static_cast<int>(codes.size() / 20)) << path;
}

struct Corpus {
    std::string folder;
    std::vector<CorpusFile> files;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus made;
        made.folder = fixtures::scratch("corpus");
        writeScriptFiles(made.folder, made.files);
        writeOpenImageIOFiles(made.folder, made.files);
        for (CorpusFile& f : made.files) {
            if (f.lossy) takeDecodedValues(made.folder, f);
        }
        return made;
    }();
    return c;
}

std::string shown(const double v[3]) {
    std::ostringstream s;
    s.precision(9);
    s << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
    return s.str();
}

// The corpus read: every texel straight and decoded within one float step of its reading
// here, the colour under alpha 0 as stored, and nothing reported.
TEST(BitmapCorpus, EveryFileReadsAsStoredStraightAndExactlyDecoded) {
    const Corpus& c = corpus();
    ASSERT_GE(c.files.size(), 50u);
    for (const CorpusFile& f : c.files) {
        std::string error, note;
        const auto image = refhost::MipImage::read(c.folder + "/" + f.name, "", &error, &note);
        ASSERT_TRUE(image) << f.name << ": " << error;
        EXPECT_TRUE(note.empty()) << f.name << ": " << note;
        ASSERT_EQ(image->width(), f.width) << f.name;
        ASSERT_EQ(image->height(), f.height) << f.name;
        int wrong = 0;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * f.width + x;
                const Texel want = expectedTexel(f, i);
                const KivoUtils::AColor got = image->texel(0, x, y);
                const float channels[4] = {got.r, got.g, got.b, got.alpha};
                bool same = withinOneStep(got.alpha, want.alpha);
                for (int k = 0; k < 3; ++k)
                    same = same && withinOneStep(channels[k], want.linear[k]);
                if (!same && ++wrong <= 3) {
                    ADD_FAILURE() << f.name << " (" << f.made << ") texel " << x << ", " << y
                                  << ": read (" << got.r << ", " << got.g << ", " << got.b << ", "
                                  << got.alpha << "), expected " << shown(want.linear)
                                  << " at alpha " << want.alpha;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << f.name;
    }
}

struct Render {
    std::string command;
    int status = -1;
};

// Runs the commands, several at a time.
void runAll(std::vector<Render>& renders) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < renders.size();) {
                renders[i].status = std::system(renders[i].command.c_str());
            }
        });
    }
    for (std::thread& t : threads) t.join();
}

// One object per file over the cell of the image at (x0, y0), of the file's size.
nlohmann::json objectOver(const CorpusFile& f, int index, int x0, int y0, int width, int height) {
    const std::string texture = "t" + std::to_string(index);
    return {
        {"rect",
         {static_cast<double>(x0) / width, static_cast<double>(y0) / height,
          static_cast<double>(x0 + f.width) / width, static_cast<double>(y0 + f.height) / height}},
        {"attributes", {{"bmpname", f.name}}},
        {"color", texture},
        {"alpha", texture + ".out_alpha"}};
}

// One sample a pixel at its centre, no filtering, a clear background: each pixel over a
// file's object is its texel.
nlohmann::json sceneOf(const std::string& folder, int width, int height) {
    return {{"image",
             {{"width", width}, {"height", height}, {"samples", 1}, {"background", {0, 0, 0, 0}}}},
            {"render", {{"threads", 2}, {"filtering", false}}},
            {"textureFolder", folder},
            {"textures", nlohmann::json::object()},
            {"objects", nlohmann::json::array()}};
}

void addFile(nlohmann::json& scene, const CorpusFile& f, int index, int x0, int y0) {
    const std::string texture = "t" + std::to_string(index);
    scene["textures"][texture] = {{"class", "TexCustomBitmap"}};
    scene["objects"].push_back(objectOver(f, index, x0, y0, scene["image"]["width"].get<int>(),
                                          scene["image"]["height"].get<int>()));
}

std::string writeScene(const std::string& path, const nlohmann::json& scene) {
    std::ofstream(path) << scene.dump(1);
    return path;
}

std::string renderCommand(const std::string& prefix, const std::string& scene,
                          const std::string& output) {
    return prefix + "'" KIVO_RENDER_PATH "' -p '" KIVO_PLUGIN_PATH "' --strict -q '" + scene +
           "' -o '" + output + "' >'" + output + ".log' 2>&1";
}

// The pixels of a written frame as OpenImageIO reads them: floats, or codes of 8 bits.
std::vector<float> framePixels(const std::string& path, int width, int height,
                               const OIIO::TypeDesc& format) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);  // the values as stored
    auto in = OIIO::ImageInput::open(path, &config);
    EXPECT_TRUE(in) << path << ": " << OIIO::geterror();
    if (!in) return {};
    const OIIO::ImageSpec header = in->spec_dimensions(0);
    EXPECT_EQ(header.width, width) << path;
    EXPECT_EQ(header.height, height) << path;
    EXPECT_EQ(header.nchannels, 4) << path;
    std::vector<float> px(static_cast<std::size_t>(width) * height * 4);
    if (format == OIIO::TypeDesc::UINT8) {
        std::vector<std::uint8_t> codes(px.size());
        EXPECT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, codes.data())) << path;
        std::copy(codes.begin(), codes.end(), px.begin());
    } else {
        EXPECT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, px.data())) << path;
    }
    return px;
}

// The 8-bit codes that a value may round to: the nearest one, and within a hundredth of a step
// of a half step the other too, as the frame's encoding goes through OpenImageIO's own sRGB
// curve (some 1e-5 off the exact one).
bool codeMatches(float code, double value) {
    const double steps = std::clamp(value, 0.0, 1.0) * 255.0;
    const double nearest = std::round(steps);
    if (code == nearest) return true;
    return std::fabs(std::fabs(steps - std::floor(steps)) - 0.5) < 0.01 &&
           std::fabs(code - steps) < 0.51;
}

// The frames of a render where the file's texels cover (x0, y0) onwards: EXR holds the linear
// colour premultiplied by alpha (as the frame composites it over a clear background, in
// float), PNG the straight sRGB colour to the nearest code and alpha (no colour under alpha 0).
int compareFrames(const CorpusFile& f, const std::vector<float>& exr, const std::vector<float>& png,
                  int frameWidth, int x0, int y0, const std::string& what) {
    int wrong = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const Texel t = expectedTexel(f, static_cast<std::size_t>(y) * f.width + x);
            const std::size_t at = (static_cast<std::size_t>(y0 + y) * frameWidth + x0 + x) * 4;
            const float alpha = static_cast<float>(t.alpha);
            bool same = withinOneStep(exr[at + 3], t.alpha) && codeMatches(png[at + 3], t.alpha);
            for (int c = 0; c < 3; ++c) {
                const float premultiplied = static_cast<float>(t.linear[c]) * alpha;
                same = same && withinOneStep(exr[at + c], premultiplied);
                const double encoded =
                    t.alpha > 0 ? (f.linear ? linearToSrgb(t.linear[c]) : t.encoded[c]) : 0.0;
                same = same && codeMatches(png[at + c], encoded);
            }
            if (!same && ++wrong <= 3) {
                ADD_FAILURE() << what << ": " << f.name << " (" << f.made << ") texel " << x << ", "
                              << y << ": EXR (" << exr[at] << ", " << exr[at + 1] << ", "
                              << exr[at + 2] << ", " << exr[at + 3] << "), PNG (" << png[at] << ", "
                              << png[at + 1] << ", " << png[at + 2] << ", " << png[at + 3]
                              << "); expected linear " << shown(t.linear) << ", encoded "
                              << shown(t.encoded) << " at alpha " << t.alpha;
            }
        }
    }
    return wrong;
}

// Each file rendered by kivo_render 1:1, the image the size of the bitmap and one rect covering
// it, into an EXR and a PNG frame.
TEST(BitmapCorpus, EveryFileRendersOneToOneIntoExrAndPng) {
    const Corpus& c = corpus();
    const std::string dir = fixtures::scratch("corpus_renders");
    std::vector<Render> renders;
    for (std::size_t k = 0; k < c.files.size(); ++k) {
        const CorpusFile& f = c.files[k];
        nlohmann::json scene = sceneOf(c.folder, f.width, f.height);
        addFile(scene, f, 0, 0, 0);
        const std::string path = writeScene(dir + "/" + f.name + ".json", scene);
        for (const char* extension : {".exr", ".png"}) {
            renders.push_back({renderCommand("", path, dir + "/" + f.name + extension)});
        }
    }
    runAll(renders);
    for (std::size_t k = 0; k < c.files.size(); ++k) {
        const CorpusFile& f = c.files[k];
        ASSERT_EQ(renders[2 * k].status, 0) << renders[2 * k].command;
        ASSERT_EQ(renders[2 * k + 1].status, 0) << renders[2 * k + 1].command;
        const std::string base = dir + "/" + f.name;
        const auto exr = framePixels(base + ".exr", f.width, f.height, OIIO::TypeDesc::FLOAT);
        const auto png = framePixels(base + ".png", f.width, f.height, OIIO::TypeDesc::UINT8);
        ASSERT_FALSE(exr.empty() || png.empty()) << f.name;
        EXPECT_EQ(compareFrames(f, exr, png, f.width, 0, 0, "1:1"), 0) << f.name;
    }
}

std::string valgrindPath() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/valgrind";
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The whole corpus in one frame, one 16 x 16 cell a file, rendered under valgrind: no invalid
// read or write, no use of an uninitialised value, and the same pixels.
TEST(BitmapCorpus, TheWholeCorpusRendersCleanUnderValgrind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's build does not run under valgrind";
#endif
    const std::string valgrind = valgrindPath();
    if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";
    const Corpus& c = corpus();
    constexpr int kColumns = 8, kCell = 16;
    const int rows = 8;  // a power of two, so that every cell's edges are exact fractions
    ASSERT_LE(c.files.size(), static_cast<std::size_t>(kColumns * rows));
    const int width = kColumns * kCell, height = rows * kCell;
    nlohmann::json scene = sceneOf(c.folder, width, height);
    for (std::size_t k = 0; k < c.files.size(); ++k) {
        const int index = static_cast<int>(k);
        addFile(scene, c.files[k], index, index % kColumns * kCell, index / kColumns * kCell);
    }
    const std::string dir = fixtures::scratch("corpus_valgrind");
    const std::string path = writeScene(dir + "/corpus.json", scene);
    const std::string outputs[] = {dir + "/corpus.png", dir + "/corpus.exr"};
    const std::string underValgrind = "'" + valgrind + "' --error-exitcode=3 -q ";
    std::vector<Render> renders;
    for (const std::string& output : outputs) {
        renders.push_back({renderCommand(underValgrind, path, output)});
    }
    runAll(renders);
    for (std::size_t i = 0; i < renders.size(); ++i) {
        std::ifstream log(outputs[i] + ".log");
        const std::string text((std::istreambuf_iterator<char>(log)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(renders[i].status, 0) << renders[i].command << "\n" << text;
    }
    ASSERT_FALSE(HasFailure());
    const auto exr = framePixels(dir + "/corpus.exr", width, height, OIIO::TypeDesc::FLOAT);
    const auto png = framePixels(dir + "/corpus.png", width, height, OIIO::TypeDesc::UINT8);
    ASSERT_FALSE(exr.empty() || png.empty());
    for (std::size_t k = 0; k < c.files.size(); ++k) {
        const int index = static_cast<int>(k);
        EXPECT_EQ(compareFrames(c.files[k], exr, png, width, index % kColumns * kCell,
                                index / kColumns * kCell, "one frame"),
                  0)
            << c.files[k].name;
    }
}

}  // namespace
