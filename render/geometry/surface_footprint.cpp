#include "render/geometry/surface_footprint.h"

#include <cmath>

namespace refhost {

namespace {

// Where the ray (o, d) meets the plane through p with normal n: false when it runs parallel
// to it or meets it behind o.
bool meetPlane(const Vec3& o, const Vec3& d, const Vec3& p, const Vec3& n, Vec3* at) {
    const double facing = dot(n, d);
    if (facing == 0.0) return false;
    const double t = dot(n, p - o) / facing;
    if (!(t >= 0.0) || !std::isfinite(t)) return false;
    *at = o + t * d;
    return true;
}

}  // namespace

bool uvFootprint(const RayDifferential& ray, const Vec3& p, const Vec3& n, const Vec3& dpdu,
                 const Vec3& dpdv, double right[2], double down[2]) {
    right[0] = right[1] = down[0] = down[1] = 0.0;
    // The normal equations of dp = du dpdu + dv dpdv. Their determinant is
    // |dpdu|^2 |dpdv|^2 sin^2 of the angle between them.
    const double a = dot(dpdu, dpdu), b = dot(dpdu, dpdv), c = dot(dpdv, dpdv);
    const double det = a * c - b * b;
    if (!(det > 1e-12 * a * c) || !std::isfinite(det)) return false;
    const Vec3 unit = normalized(n);
    if (!(length(unit) > 0.0)) return false;

    Vec3 atRight, atDown;
    if (!meetPlane(ray.rightOrigin, ray.rightDirection, p, unit, &atRight) ||
        !meetPlane(ray.downOrigin, ray.downDirection, p, unit, &atDown)) {
        return false;
    }
    const auto solve = [&](const Vec3& at, double uv[2]) {
        const Vec3 dp = at - p;
        const double eu = dot(dpdu, dp), ev = dot(dpdv, dp);
        uv[0] = (c * eu - b * ev) / det;
        uv[1] = (a * ev - b * eu) / det;
    };
    solve(atRight, right);
    solve(atDown, down);
    if (!std::isfinite(right[0]) || !std::isfinite(right[1]) || !std::isfinite(down[0]) ||
        !std::isfinite(down[1])) {
        right[0] = right[1] = down[0] = down[1] = 0.0;
        return false;
    }
    return true;
}

}  // namespace refhost
