// The samples of a scene with a camera: each traces a ray from the camera into the scene, and
// every surface it meets is one shading point: its UV from the triangle's vertices, its
// footprint from the rays of the neighbouring samples (so that filtered lookups take the mip
// level of what the pixel covers), its colour from the object's texture, lit by the sun (with a
// shadow ray) and the sky, or unlit. Where the object's alpha is below 1 the ray goes on
// through it, and shadow rays too.
#pragma once

#include <vector>

#include "host/types.h"
#include "render/engine/frame_renderer.h"
#include "render/geometry/transform.h"

namespace refhost {

class PerspectiveCamera;
class RayScene;
class ShadingPoint;
class TagSequence;
struct SurfaceHit;

// A frame of a scene with a camera: what its rays meet (the objects' indices in the frame's
// object list), from where, and under what light.
struct TracedView {
    const RayScene* scene = nullptr;
    const PerspectiveCamera* camera = nullptr;
    bool lit = true;
    Vec3 toSun{0.0, 1.0, 0.0};  // length 1
    KivoUtils::AColor sun{1.0f, 1.0f, 1.0f, 1.0f};
    KivoUtils::AColor sky{0.0f, 0.0f, 0.0f, 1.0f};
    bool shadows = true;
};

class RayShader {
public:
    RayShader(const TracedView& view, const std::vector<RenderObject>& objects,
              const KivoUtils::AColor& background);

    // The sample at image point (x, y) in pixels, whose neighbours lie step pixels to the
    // right and below: the surfaces along its ray composited front to back over the background.
    KivoUtils::AColor shade(double x, double y, double step, ShadingPoint& point, TagSequence& tags,
                            RenderStats& stats) const;

private:
    // The object's colour and alpha at a surface point.
    void evaluate(const RenderObject& object, int index, ShadingPoint& point, TagSequence& tags,
                  RenderStats& stats, bool wantColor, KivoUtils::AColor* color, float* alpha) const;
    // How much of the sun reaches from along a shadow ray from origin: 0 behind an opaque
    // surface, the product of (1 - alpha) through cut-outs.
    float sunlight(const Vec3& origin, ShadingPoint& point, TagSequence& tags,
                   RenderStats& stats) const;

    const TracedView& view;
    const std::vector<RenderObject>& objects;
    const KivoUtils::AColor background;
    bool cutOuts = false;  // some object may let light through
};

}  // namespace refhost
