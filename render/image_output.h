// Frames written through OpenImageIO, in the format that the file name's extension says:
// PNG and JPEG with 8 bits, TIFF with 16 bits, OpenEXR with 32-bit floats, each in its
// colour space (color_spaces.h).
#pragma once

#include <string>

#include "render/frame_renderer.h"

namespace refhost {

// The file of frame number (1 to frameCount) for pattern: a run of '#' becomes the number,
// zero-padded to its length; without one, several frames get "_0001" and so on before the
// extension, and a single frame keeps the name.
std::string framePath(const std::string& pattern, int number, int frameCount);

// Writes image (linear colour) to path, creating missing folders, encoded for space: empty for
// the default of the file's format, sRGB for PNG, JPEG and 16-bit TIFF, linear for OpenEXR.
// 8-bit and 16-bit files hold straight colour rounded to the nearest step, OpenEXR the
// frame's premultiplied floats. Throws HostError naming the file and the reason.
void writeImage(const std::string& path, const FrameImage& image, const std::string& space);

}  // namespace refhost
