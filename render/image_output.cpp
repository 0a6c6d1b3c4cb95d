#include "render/image_output.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "render/color_spaces.h"
#include "render/host_error.h"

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
    OIIO::ImageSpec spec(image.width, image.height, 4, OIIO::TypeDesc::FLOAT);
    spec.alpha_channel = 3;
    OIIO::ImageBuf frame(spec);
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

}  // namespace

std::string framePath(const std::string& pattern, int number, int frameCount) {
    const std::size_t slash = pattern.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t first = pattern.find('#', nameStart);
    if (first != std::string::npos) {
        std::size_t last = first;
        while (last < pattern.size() && pattern[last] == '#') ++last;
        std::string digits = std::to_string(number);
        if (digits.size() < last - first) digits.insert(0, last - first - digits.size(), '0');
        return pattern.substr(0, first) + digits + pattern.substr(last);
    }
    if (frameCount <= 1) return pattern;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%04d", number);
    const std::size_t dot = pattern.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) return pattern + suffix;
    return pattern.substr(0, dot) + suffix + pattern.substr(dot);
}

void writeImage(const std::string& path, const FrameImage& image, const std::string& space) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    OIIO::TypeDesc format = OIIO::TypeDesc::UINT8;
    int channels = 4;
    if (extension == ".exr") format = OIIO::TypeDesc::FLOAT;
    if (extension == ".tif" || extension == ".tiff") format = OIIO::TypeDesc::UINT16;
    if (extension == ".jpg" || extension == ".jpeg") channels = 3;

    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);

    auto out = OIIO::ImageOutput::create(path);
    if (!out) throw HostError("cannot write " + path + ": " + OIIO::geterror());
    OIIO::ImageSpec header(image.width, image.height, channels, format);
    if (channels == 4) header.alpha_channel = 3;

    const std::string encoding = space.empty() ? defaultColorSpace(format) : space;
    const std::vector<unsigned char> pixels =
        encodedPixels(image, format, channels, encoding, path);
    // The tag lets readers know the encoding: PNG records sRGB in its sRGB chunk. Integer
    // formats hold straight colour, which the writers must not divide by alpha again.
    header.attribute("oiio:ColorSpace", encoding);
    if (!format.is_floating_point() && channels == 4) {
        header.attribute("oiio:UnassociatedAlpha", 1);
    }
    if (!out->open(path, header) || !out->write_image(format, pixels.data()) || !out->close()) {
        throw HostError("cannot write " + path + ": " + out->geterror());
    }
}

}  // namespace refhost
