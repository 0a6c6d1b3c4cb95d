#include "render/engine/ray_shader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "render/engine/lookup_counter.h"
#include "render/engine/shading_ledger.h"
#include "render/geometry/camera.h"
#include "render/geometry/pair_store.h"
#include "render/geometry/ray_scene.h"
#include "render/geometry/shading_point.h"
#include "render/geometry/surface_footprint.h"

namespace refhost {

using KivoUtils::AColor;

namespace {

// Surfaces met along one ray, beyond which it gives up and shows the background: a stack of
// cut-outs deeper than this is not worth the rays.
constexpr int kMaxLayers = 16;

constexpr double kFar = std::numeric_limits<double>::infinity();

// How far past a surface a ray starts again, so that it does not meet the same surface: Embree
// works in single precision, so the gap grows with the distance.
double gapAfter(double t) { return 1e-5 * std::max(1.0, t); }

double largestMagnitude(const Vec3& p) {
    return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

float clampAlpha(float a) { return a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f; }  // NaN as 0

// Writes the hit's UV sets and their footprints into point. Without a camera ray (shadow
// rays) the footprint is a point. A set 1 that is set 0 over again is copied, not worked out.
void placePoint(const SurfaceHit& hit, const RayDifferential* ray, ShadingPoint& point) {
    double* objects[2] = {point.object, point.secondObject};
    double* rights[2] = {point.stepRight, point.secondStepRight};
    double* downs[2] = {point.stepDown, point.secondStepDown};
    double right[2][2] = {{0.0, 0.0}, {0.0, 0.0}}, down[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    const int sets = hit.ownSecondSet ? 2 : 1;
    for (int set = 0; set < sets && ray; ++set) {
        uvFootprint(*ray, hit.position, hit.geometricNormal, hit.dpdu[set], hit.dpdv[set],
                    right[set], down[set]);
    }
    for (int set = 0; set < 2; ++set) {
        const int from = set < sets ? set : 0;
        storePair(objects[set], hit.uv[from][0], hit.uv[from][1]);
        storePair(rights[set], right[from][0], right[from][1]);
        storePair(downs[set], down[from][0], down[from][1]);
    }
}

}  // namespace

RayShader::RayShader(const TracedView& view, const std::vector<RenderObject>& objects,
                     const AColor& background)
    : view(view), objects(objects), background(background) {
    for (const RenderObject& o : objects) cutOuts = cutOuts || o.mayCutOut();
}

void RayShader::evaluate(const RenderObject& o, int index, ShadingPoint& point, TagSequence& tags,
                         RenderStats& stats, bool wantColor, AColor* color, float* alpha) const {
    point.objectMapping = o.mapping;
    point.objectSecondSet = o.secondUvSet;
    point.attributes = o.attributes;
    // One cache entry per object; the tag tells the points at that entry apart.
    point.index = index;
    std::uint32_t tag = 1;
    point.flags = tags.next(&tag) ? 0u : KivoUtils::kContextNoResultCache;
    point.tag = tag;
    ++stats.points;
    AskLedger ledger;
    if (wantColor) {
        const std::uint64_t before = threadBitmapLookups;
        *color = o.color->evalColor(point);
        ledger.note(o.colorTexture, threadBitmapLookups - before, stats);
    }
    float a = o.alphaValue;
    if (o.alpha) {
        const std::uint64_t before = threadBitmapLookups;
        a = o.alpha->evalFloat(point);
        ledger.note(o.alphaTexture, threadBitmapLookups - before, stats);
    }
    *alpha = clampAlpha(a);
}

float RayShader::sunlight(const Vec3& origin, ShadingPoint& point, TagSequence& tags,
                          RenderStats& stats) const {
    ++stats.rays;
    if (!cutOuts) return view.scene->occluded(origin, view.toSun, 0.0, kFar) ? 0.0f : 1.0f;
    float through = 1.0f;
    double tnear = 0.0;
    for (int layer = 0; layer < kMaxLayers; ++layer) {
        SurfaceHit hit;
        if (!view.scene->intersect(origin, view.toSun, tnear, kFar, &hit)) return through;
        const RenderObject& o = objects[static_cast<std::size_t>(hit.object)];
        if (!o.mayCutOut()) return 0.0f;
        placePoint(hit, nullptr, point);
        float a = 1.0f;
        evaluate(o, hit.object, point, tags, stats, false, nullptr, &a);
        through *= 1.0f - a;
        if (!(through > 0.0f)) return 0.0f;
        tnear = hit.t + gapAfter(hit.t);
        if (layer + 1 < kMaxLayers) ++stats.rays;
    }
    return 0.0f;
}

AColor RayShader::shade(double x, double y, double step, ShadingPoint& point, TagSequence& tags,
                        RenderStats& stats) const {
    const RayDifferential ray = view.camera->ray(x, y, step);
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float left = 1.0f;  // of the sample still to be covered
    double tnear = 0.0;
    for (int layer = 0; layer < kMaxLayers && left > 0.0f; ++layer) {
        ++stats.rays;
        SurfaceHit hit;
        if (!view.scene->intersect(ray.origin, ray.direction, tnear, kFar, &hit)) break;
        const RenderObject& o = objects[static_cast<std::size_t>(hit.object)];
        placePoint(hit, &ray, point);
        AColor c{0.0f, 0.0f, 0.0f, 1.0f};
        float a = 1.0f;
        evaluate(o, hit.object, point, tags, stats, true, &c, &a);
        if (view.lit && a > 0.0f) {
            // Both sides of a surface are lit alike: the normals turn to face the ray.
            Vec3 n = hit.shadingNormal, g = hit.geometricNormal;
            if (dot(g, ray.direction) > 0.0) g = -1.0 * g;
            if (dot(n, g) < 0.0) n = -1.0 * n;
            const double skyShare = 0.5 + 0.5 * n.y;
            float light[3] = {static_cast<float>(view.sky.r * skyShare),
                              static_cast<float>(view.sky.g * skyShare),
                              static_cast<float>(view.sky.b * skyShare)};
            const double facing = dot(n, view.toSun);
            if (facing > 0.0 && dot(g, view.toSun) > 0.0) {
                float seen = 1.0f;
                if (view.shadows) {
                    const double gap = 1e-4 * (1.0 + largestMagnitude(hit.position));
                    seen = sunlight(hit.position + gap * g, point, tags, stats);
                }
                const float k = static_cast<float>(facing) * seen;
                light[0] += view.sun.r * k;
                light[1] += view.sun.g * k;
                light[2] += view.sun.b * k;
            }
            c.r *= light[0];
            c.g *= light[1];
            c.b *= light[2];
        }
        const float w = left * a;
        sum[0] += c.r * w;
        sum[1] += c.g * w;
        sum[2] += c.b * w;
        left -= w;
        tnear = hit.t + gapAfter(hit.t);
    }
    return AColor{sum[0] + background.r * left, sum[1] + background.g * left,
                  sum[2] + background.b * left, (1.0f - left) + background.alpha * left};
}

}  // namespace refhost
