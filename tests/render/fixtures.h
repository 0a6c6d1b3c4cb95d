// Fixtures of the reference host's tests: bitmaps of our own written once per run into a
// temporary folder, their independent reading through OpenImageIO, and a session that renders
// scene text through the loaded plug-in into memory.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>
#include <vector>

#include "render/engine/frame_renderer.h"
#include "render/engine/message_log.h"
#include "render/engine/render_session.h"
#include "scenes/sample_bitmaps.h"

namespace fixtures {

// A folder of this test process's own (tests run in parallel processes), created when missing
// and removed when the process ends: scratch("") is its root, scratch("x") a folder inside.
std::string scratch(const std::string& name);

// The folder with the test bitmaps:
//   pattern.png  16 x 12 RGB, every texel different (8 bits)
//   alpha.png    8 x 8 RGBA with straight alpha between 0.1 and 1 (8 bits)
//   float.exr    8 x 6 RGBA floats, some above 1, premultiplied as OpenEXR stores colour
//                (straight alpha 0.5 and colours 0.25 x, 3 - 0.5 y, 0.125)
std::string bitmapFolder();

// A bitmap of that folder read with OpenImageIO alone (straight alpha kept, OpenEXR's
// premultiplied colour made straight) and converted to linear colour by OpenImageIO from the
// space its metadata names, for expected values that do not go through the host's sampler.
const OIIO::ImageBuf& reference(const std::string& name);
// Bilinear sample of reference(name) at texture coordinates (u, v), v up, through
// ImageBuf::interppixel_NDC; RGB images give alpha 1.
KivoUtils::AColor referenceSample(const std::string& name, double u, double v,
                                  OIIO::ImageBuf::WrapMode wrap);

struct Rendered {
    std::vector<refhost::FrameImage> frames;
    refhost::RenderSummary summary;
    std::vector<std::string> messages;
};

// Renders scene text with the plug-in at KIVO_PLUGIN_PATH and the test bitmaps as texture
// folder. Throws refhost::HostError like the command does.
Rendered render(const std::string& sceneJson, const refhost::RenderOverrides& overrides = {});

// The largest difference of any channel between two images of the same size.
float maxDifference(const refhost::FrameImage& a, const refhost::FrameImage& b);

}  // namespace fixtures
