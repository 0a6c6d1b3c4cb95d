// Render threads: a frame is cut into square buckets that the threads take in turn. In a scene
// without a camera every sample of a pixel shades the objects that cover it, back to front; in
// one with a camera it traces a ray into the scene (ray_shader.h). Each object shaded is one
// shading point whose cache index and tag follow the texture result cache's rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/plugin_base.h"
#include "host/texture_interfaces.h"
#include "host/types.h"
#include "render/engine/default_init_allocator.h"
#include "render/engine/render_threads.h"

namespace KivoUtils {
class KivoRenderer;
}

namespace refhost {

class UvwMapping;
struct TracedView;

// An object as the render threads see it.
struct RenderObject {
    std::string name;
    // A shape or mesh object of a scene with a camera, which rays meet; its place is the ray
    // tracer's, and shape below is unused.
    bool solid = false;
    // In fractions of the image: a rectangle x0, y0, x1, y1 (y down), or a disc cx, cy, r with
    // the radius a fraction of the image height.
    bool disc = false;
    double shape[4] = {0.0, 0.0, 1.0, 1.0};
    PluginBase* attributes = nullptr;
    const UvwMapping* mapping = nullptr;           // null: the object's own coordinates
    bool secondUvSet = false;                      // mapping takes UV set 1
    KivoUtils::TextureInterface* color = nullptr;  // never null when rendered
    int colorTexture = -1;  // the texture instance that answers it; -1 for a host constant
    KivoUtils::TextureFloatInterface* alpha = nullptr;  // null: alphaValue
    float alphaValue = 1.0f;
    int alphaTexture = -1;
    // Whether the object may let light through somewhere: an alpha texture, or a constant
    // alpha below 1.
    bool mayCutOut() const { return alpha != nullptr || !(alphaValue >= 1.0f); }
};

struct FrameSettings {
    int width = 1;
    int height = 1;
    int samples = 1;  // per pixel along each axis
    int bucket = 32;
    bool filtering = true;
    KivoUtils::AColor background{0.0f, 0.0f, 0.0f, 1.0f};
    // A scene with a camera: what its rays meet and how it is lit; null for the image plane.
    const TracedView* traced = nullptr;
};

// RGBA float, row 0 at the top. Colours are composited over the background with the objects'
// alphas, so they are premultiplied by the image's alpha. renderFrame writes every pixel and
// leaves the values of a frame whose render failed undefined. One image serves the frames of a
// session one after the other: its memory is kept and overwritten.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<float, DefaultInitAllocator<float>> rgba;
    KivoUtils::AColor pixel(int x, int y) const {
        const float* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return KivoUtils::AColor{p[0], p[1], p[2], p[3]};
    }
};

// What the render threads count. An ask is one query of a texture instance's output by the
// host; a hit is an ask that needed no bitmap lookup at a point where an earlier ask of the same
// instance did look one up, so the instance's result cache must have served it; a repeat is an
// ask that looked up again there (a result the cache did not keep).
struct RenderStats {
    std::uint64_t points = 0;
    std::uint64_t rays = 0;  // traced: from the camera, on through cut-outs, towards the sun
    std::uint64_t asks = 0;
    std::uint64_t lookups = 0;
    std::uint64_t hits = 0;
    std::uint64_t repeats = 0;
    double seconds = 0.0;
    void add(const RenderStats& other);
};

// Renders one frame into image on every one of threads (at most the renderer's threadCount),
// calling progress on the calling thread with the buckets done and their total while it waits.
// beforeBuckets, when given, is called once on every render thread before that thread takes
// its first bucket, while other threads may already shade; it must not throw. Throws HostError
// when a render thread stopped on an exception, or when image cannot grow to the frame's size
// (saying how many bytes that takes).
RenderStats renderFrame(RenderThreads& threads, KivoUtils::KivoRenderer& renderer,
                        const FrameSettings& settings, const std::vector<RenderObject>& objects,
                        FrameImage& image, const std::function<void(int done, int total)>& progress,
                        const std::function<void()>& beforeBuckets = nullptr);

}  // namespace refhost
