#include "render/image_output.h"

#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "render/frame_paths.h"
#include "render/host_error.h"

namespace refhost {

namespace {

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
    OIIO::ImageSpec spec(width, height, layout.channels, layout.format);
    if (layout.channels == 4) spec.alpha_channel = 3;
    return spec;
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
    const std::string probe = temporaryPath(path, static_cast<long>(getpid()));
    const std::vector<float> pixel(static_cast<std::size_t>(layout.channels), 0.0f);
    const bool written = out->open(probe, header(1, 1, layout)) &&
                         out->write_image(OIIO::TypeDesc::FLOAT, pixel.data()) && out->close();
    const std::string error = written ? std::string() : out->geterror();
    out.reset();
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    if (!written) {
        throw HostError("cannot write \"" + path + "\": a one-pixel trial of the " + formatName +
                        " format with " + std::to_string(layout.channels) +
                        " channels failed: " + error);
    }
}

void writeImage(const std::string& path, const FrameImage& image, ColorConversion conversion) {
    createFolders(path);
    auto out = OIIO::ImageOutput::create(path);
    if (!out) throw HostError("cannot write " + path + ": " + OIIO::geterror());
    const OutputLayout layout = outputLayout(path, *out);
    const int channels = layout.channels;

    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    std::vector<float> pixels(count * channels);
    for (std::size_t p = 0; p < count; ++p) {
        for (int c = 0; c < channels; ++c) {
            float v = image.rgba[p * 4 + c];
            if (c < 3 && conversion == ColorConversion::Srgb) v = linearToSrgb(v);
            pixels[p * channels + c] = v;
        }
    }
    if (!out->open(path, header(image.width, image.height, layout)) ||
        !out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) || !out->close()) {
        throw HostError("cannot write " + path + ": " + out->geterror());
    }
}

}  // namespace refhost
