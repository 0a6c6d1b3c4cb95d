#include "render/image_output.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "render/color_spaces.h"
#include "render/frame_paths.h"
#include "render/host_error.h"
#include "render/temporary_files.h"

namespace refhost {

namespace {

// Integer values to the nearest step of their range; NaN and values below 0 give 0.
template <typename T>
void quantize(const std::vector<float>& values, unsigned char* bytes) {
    constexpr float top = static_cast<float>(std::numeric_limits<T>::max());
    T* out = reinterpret_cast<T*>(bytes);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        out[i] = !(v > 0.0f) ? T(0) : v >= 1.0f ? T(top) : static_cast<T>(std::lround(v * top));
    }
}

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
    throw HostError("cannot write " + path + ": " + why);
}

// Rows encoded at a time: the conversion works on copies of this many rows of the frame, so
// that writing a frame needs little more memory than the file's own pixels.
constexpr int kEncodedRows = 64;

// The pixels of image as a file of format with channels channels holds them, in space. Float
// formats keep the frame as it is, premultiplied (as OpenEXR stores colour). Integer formats
// store the straight colour, encoded and then rounded to the nearest step, alpha included;
// without an alpha channel the colour is the frame's, composited over black. Each pixel's
// value depends on that pixel alone, so the rows are converted band by band.
std::vector<unsigned char> encodedPixels(const FrameImage& image, const OIIO::TypeDesc& format,
                                         int channels, const std::string& space,
                                         const std::string& path) {
    const bool integer = !format.is_floating_point();
    const std::size_t rowValues = static_cast<std::size_t>(image.width) * channels;
    std::vector<unsigned char> bytes(rowValues * static_cast<std::size_t>(image.height) *
                                     format.size());
    std::vector<float> values;
    for (int y0 = 0; y0 < image.height; y0 += kEncodedRows) {
        const int rows = std::min(kEncodedRows, image.height - y0);
        OIIO::ImageSpec bandSpec(image.width, rows, 4, OIIO::TypeDesc::FLOAT);
        bandSpec.alpha_channel = 3;
        OIIO::ImageBuf band(bandSpec);
        band.set_pixels(OIIO::ROI::All(), OIIO::TypeDesc::FLOAT,
                        image.rgba.data() + static_cast<std::size_t>(y0) * image.width * 4);
        if (integer && channels == 4) OIIO::ImageBufAlgo::unpremult(band, band);
        std::string why;
        if (!convertColorSpace(band, kLinearColorSpace, space, &why)) cannotWrite(path, why);
        values.resize(rowValues * static_cast<std::size_t>(rows));
        band.get_pixels(OIIO::ROI(0, image.width, 0, rows, 0, 1, 0, channels),
                        OIIO::TypeDesc::FLOAT, values.data());
        unsigned char* out =
            bytes.data() + rowValues * static_cast<std::size_t>(y0) * format.size();
        if (format == OIIO::TypeDesc::UINT8) {
            quantize<std::uint8_t>(values, out);
        } else if (format == OIIO::TypeDesc::UINT16) {
            quantize<std::uint16_t>(values, out);
        } else {
            std::memcpy(out, values.data(), values.size() * sizeof(float));
        }
    }
    return bytes;
}

// What a frame file of path holds: the pixel type by extension, and alpha when the format
// has it (JPEG has not).
struct OutputLayout {
    OIIO::TypeDesc format = OIIO::TypeDesc::UINT8;
    int channels = 4;
};

OutputLayout outputLayout(const std::string& path, OIIO::ImageOutput& out) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    OutputLayout layout;
    if (extension == ".exr") layout.format = OIIO::TypeDesc::FLOAT;
    if (extension == ".tif" || extension == ".tiff") layout.format = OIIO::TypeDesc::UINT16;
    if (!out.supports("alpha")) layout.channels = 3;
    return layout;
}

OIIO::ImageSpec header(int width, int height, const OutputLayout& layout) {
    OIIO::ImageSpec imageSpec(width, height, layout.channels, layout.format);
    if (layout.channels == 4) imageSpec.alpha_channel = 3;
    return imageSpec;
}

void createFolders(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
}

}  // namespace

void checkOutputFormat(const std::string& path) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out) {
        OIIO::geterror();  // says no more than the message below
        const std::string extension = std::filesystem::path(path).extension().string();
        throw HostError("cannot write \"" + path + "\": OpenImageIO has no image format for " +
                        (extension.empty() ? std::string("a name without an extension")
                                           : "the extension \"" + extension + "\"") +
                        " (e.g. .png, .jpg, .tif, .exr)");
    }
    const OutputLayout layout = outputLayout(path, *out);
    const std::string formatName = out->format_name();
    createFolders(path);
    // Writing one pixel in the frames' layout is the test that every format answers; the
    // file goes again at once.
    const std::string probe = temporaryPath(path, static_cast<long>(getpid()), "probe");
    addTemporaryFile(probe);
    const std::vector<float> pixel(static_cast<std::size_t>(layout.channels), 0.0f);
    const bool written = out->open(probe, header(1, 1, layout)) &&
                         out->write_image(OIIO::TypeDesc::FLOAT, pixel.data()) && out->close();
    const std::string error = written ? std::string() : out->geterror();
    out.reset();
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    forgetTemporaryFile(probe);
    if (!written) {
        throw HostError("cannot write \"" + path + "\": a one-pixel trial of the " + formatName +
                        " format with " + std::to_string(layout.channels) +
                        " channels failed: " + error);
    }
}

void writeImage(const std::string& path, const FrameImage& image, const std::string& space) {
    createFolders(path);
    auto out = OIIO::ImageOutput::create(path);
    if (!out) throw HostError("cannot write " + path + ": " + OIIO::geterror());
    const OutputLayout layout = outputLayout(path, *out);
    const OIIO::TypeDesc format = layout.format;
    const int channels = layout.channels;
    OIIO::ImageSpec imageSpec = header(image.width, image.height, layout);

    const std::string encoding = space.empty() ? defaultColorSpace(format) : space;
    const std::vector<unsigned char> pixels =
        encodedPixels(image, format, channels, encoding, path);
    // The tag lets readers know the encoding: PNG records sRGB in its sRGB chunk. Integer
    // formats hold straight colour, which the writers must not divide by alpha again.
    imageSpec.attribute("oiio:ColorSpace", encoding);
    if (!format.is_floating_point() && channels == 4) {
        imageSpec.attribute("oiio:UnassociatedAlpha", 1);
    }
    if (!out->open(path, imageSpec) || !out->write_image(format, pixels.data()) || !out->close()) {
        throw HostError("cannot write " + path + ": " + out->geterror());
    }
}

}  // namespace refhost
