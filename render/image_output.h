// Frames written through OpenImageIO, in the format that the file name's extension says:
// PNG and JPEG with 8 bits, TIFF with 16 bits, OpenEXR with 32-bit floats, other formats that
// OpenImageIO writes with 8 bits, each in its colour space (color_spaces.h); alpha wherever the
// format can hold it.
#pragma once

#include <string>

#include "render/frame_renderer.h"

namespace refhost {

// Throws HostError, before anything is rendered, when frames cannot be written to path: no
// format for its extension, or a format that cannot hold the frames' channels. It writes one
// pixel to a temporary file beside path (creating missing folders) and removes it again.
void checkOutputFormat(const std::string& path);

// Writes image (linear colour) to path, creating missing folders, encoded for space: empty for
// the default of the file's format, sRGB for PNG, JPEG and 16-bit TIFF, linear for OpenEXR.
// 8-bit and 16-bit files hold straight colour rounded to the nearest step, OpenEXR the
// frame's premultiplied floats. Throws HostError naming the file and the reason.
void writeImage(const std::string& path, const FrameImage& image, const std::string& space);

}  // namespace refhost
