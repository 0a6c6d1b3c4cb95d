// Frames written through OpenImageIO, in the format that the file name's extension says:
// PNG and JPEG with 8 bits, TIFF with 16 bits, OpenEXR with 32-bit floats.
#pragma once

#include <string>

#include "render/color_conversion.h"
#include "render/frame_renderer.h"

namespace refhost {

// The file of frame number (1 to frameCount) for pattern: a run of '#' becomes the number,
// zero-padded to its length; without one, several frames get "_0001" and so on before the
// extension, and a single frame keeps the name.
std::string framePath(const std::string& pattern, int number, int frameCount);

// Writes image to path, creating missing folders; conversion Srgb encodes r, g, b. Throws
// HostError naming the file and the reason.
void writeImage(const std::string& path, const FrameImage& image, ColorConversion conversion);

}  // namespace refhost
