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
void quantize(const std::vector<float>& values, std::vector<unsigned char>& bytes) {
    constexpr float top = static_cast<float>(std::numeric_limits<T>::max());
    bytes.resize(values.size() * sizeof(T));
    T* out = reinterpret_cast<T*>(bytes.data());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        out[i] = !(v > 0.0f) ? T(0) : v >= 1.0f ? T(top) : static_cast<T>(std::lround(v * top));
    }
}

// The pixels of image as a file of format with channels channels holds them, in space. Float
// formats keep the frame as it is, premultiplied (as OpenEXR stores colour). Integer formats
// store the straight colour, encoded and then rounded to the nearest step, alpha included;
// without an alpha channel the colour is the frame's, composited over black.
std::vector<unsigned char> encodedPixels(const FrameImage& image, const OIIO::TypeDesc& format,
                                         int channels, const std::string& space,
                                         const std::string& path) {
    OIIO::ImageSpec imageSpec(image.width, image.height, 4, OIIO::TypeDesc::FLOAT);
    imageSpec.alpha_channel = 3;
    OIIO::ImageBuf frame(imageSpec);
    frame.set_pixels(OIIO::ROI::All(), OIIO::TypeDesc::FLOAT, image.rgba.data());
    const bool integer = !format.is_floating_point();
    if (integer && channels == 4) OIIO::ImageBufAlgo::unpremult(frame, frame);
    std::string why;
    if (!convertColorSpace(frame, kLinearColorSpace, space, &why)) {
        throw HostError("cannot write " + path + ": " + why);
    }
    std::vector<float> values(static_cast<std::size_t>(image.width) * image.height * channels);
    frame.get_pixels(OIIO::ROI(0, image.width, 0, image.height, 0, 1, 0, channels),
                     OIIO::TypeDesc::FLOAT, values.data());
    std::vector<unsigned char> bytes;
    if (format == OIIO::TypeDesc::UINT8) {
        quantize<std::uint8_t>(values, bytes);
    } else if (format == OIIO::TypeDesc::UINT16) {
        quantize<std::uint16_t>(values, bytes);
    } else {
        bytes.resize(values.size() * sizeof(float));
        std::memcpy(bytes.data(), values.data(), bytes.size());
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
