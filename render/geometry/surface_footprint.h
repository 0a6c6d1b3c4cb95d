// A pixel's footprint on a surface in UV terms: how far the UVs move from a hit to where the
// neighbour rays of its ray differential meet the surface's tangent plane. The render loop
// hands the result to the UVW generator as a shading point's stepRight and stepDown.
#pragma once

#include "render/geometry/camera.h"
#include "render/geometry/transform.h"

namespace refhost {

// right/down: the change (du, dv) from the hit at p to where the neighbour rays meet the
// tangent plane (point p, normal n, any non-zero length). dpdu, dpdv: the change of position
// with u and v at the hit; the UV change is their least-squares fit to the offset within the
// plane. With the UV set's v running up the bitmap, a surface that shows its bitmap upright
// gives down = (0, -dv): down the image is down the surface's v.
// False, with both zero, when a neighbour ray runs parallel to the plane or meets it behind
// its origin (or not at a finite point), when n is zero, or when dp/du and dp/dv are zero or
// parallel (the sine of their angle below 1e-6).
bool uvFootprint(const RayDifferential& ray, const Vec3& p, const Vec3& n, const Vec3& dpdu,
                 const Vec3& dpdv, double right[2], double down[2]);

}  // namespace refhost
