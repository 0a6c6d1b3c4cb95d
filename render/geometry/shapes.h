// The built-in shapes that a scene object can be instead of a mesh file: each a checked
// triangle mesh that fits the unit cube centred at the origin, with normals and UV set 0,
// its triangles counter-clockwise seen from outside.
#pragma once

#include <memory>

#include "render/geometry/mesh.h"

namespace refhost {

enum class ShapeKind { Plane, Box, Sphere, Cylinder };

// The mesh of a built-in shape; every call for one kind returns the same copy. v runs up the
// bitmap (mesh.h). "Upright" below: the bitmap's bottom row at v = 0 is at the bottom of the
// face as its viewer sees it, and u runs to the viewer's right.
//   - Plane: the square [-0.5, 0.5] in x and z at y = 0, normal +y; u runs along +x and v
//     along -z, so that the bitmap is upright seen from above with -z away from the viewer.
//     Two triangles.
//   - Box: [-0.5, 0.5]^3; each face has four vertices of its own, flat normals and the whole
//     UV square. The four side faces are upright seen from outside, v up along +y. The top
//     (+y) is as the plane: upright seen from above with the +z side nearest the viewer. The
//     bottom (-y) is upright seen from below with the +z side farthest from the viewer (u
//     along +x, v along +z): the box's net unfolded around its +z face, the top above that
//     face and the bottom below it, reads on without a turn.
//   - Sphere: radius 0.5, 64 segments around y and 32 rings. u is the longitude / 360
//     degrees, from 0 at +x running counter-clockwise seen from above (+x, then -z, -x, +z),
//     so that the bitmap is upright and unmirrored seen from outside; a seam of duplicated
//     vertices at +x carries u = 0 and u = 1. v is 0 at the bottom pole and 1 at the top,
//     linear in latitude. Smooth normals. Each pole has a vertex of its own per segment, at
//     the segment's middle u, so that the triangles at the poles (one per segment) have area.
//   - Cylinder: radius 0.5 around y, from y = -0.5 to 0.5, 64 segments. The side has u around
//     as the sphere and v up the side from 0 at y = -0.5, and smooth normals. The caps are flat
//     discs, normals +y and -y, whose UVs are their x and z mapped onto the unit square: on the
//     top u = x + 0.5 and v = 0.5 - z (as the plane), on the bottom u = x + 0.5 and v = z + 0.5
//     (as the box's bottom).
std::shared_ptr<const TriangleMesh> makeShape(ShapeKind kind);

}  // namespace refhost
