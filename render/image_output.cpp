#include "render/image_output.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "render/host_error.h"

namespace refhost {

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

void writeImage(const std::string& path, const FrameImage& image, ColorConversion conversion) {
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

    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    std::vector<float> pixels(count * channels);
    for (std::size_t p = 0; p < count; ++p) {
        for (int c = 0; c < channels; ++c) {
            float v = image.rgba[p * 4 + c];
            if (c < 3 && conversion == ColorConversion::Srgb) v = linearToSrgb(v);
            pixels[p * channels + c] = v;
        }
    }
    if (!out->open(path, header) || !out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) ||
        !out->close()) {
        throw HostError("cannot write " + path + ": " + out->geterror());
    }
}

}  // namespace refhost
