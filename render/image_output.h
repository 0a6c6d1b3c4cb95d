// Frames written through OpenImageIO, in the format that the file name's extension says:
// PNG and JPEG with 8 bits, TIFF with 16 bits, OpenEXR with 32-bit floats, other formats that
// OpenImageIO writes with 8 bits; alpha wherever the format can hold it.
#pragma once

#include <string>

#include "render/color_conversion.h"
#include "render/frame_renderer.h"

namespace refhost {

// Throws HostError, before anything is rendered, when frames cannot be written to path: no
// format for its extension, or a format that cannot hold the frames' channels. It writes one
// pixel to a temporary file beside path (creating missing folders) and removes it again.
void checkOutputFormat(const std::string& path);

// Writes image to path, creating missing folders; conversion Srgb encodes r, g, b. Throws
// HostError naming the file and the reason.
void writeImage(const std::string& path, const FrameImage& image, ColorConversion conversion);

}  // namespace refhost
