// The checks that every triangle mesh passes before the ray tracer sees it, wherever it came
// from (a mesh file, a built-in shape): arrays that fit together, indices in range, finite
// numbers, sizes within the host's limits, and no triangles without area.
#pragma once

#include <cstddef>
#include <string>

#include "render/geometry/mesh.h"

namespace refhost {

// The most triangles, and the most vertices, that one mesh may have: 2^26 (67 million). At
// that size each of its arrays takes up to 800 MB, and vertex and triangle numbers stay far
// below the 32-bit ids of the mesh's indices and of the ray tracer's primitives.
constexpr std::size_t kMaxMeshTriangles = std::size_t{1} << 26;
constexpr std::size_t kMaxMeshVertices = std::size_t{1} << 26;

// Checks mesh and repairs what can be repaired, or throws HostError "WHERE: problem" (one
// line; where names the mesh, e.g. a file and the object in it) for:
//   - arrays that do not fit: positions not x, y, z triples, normals or a UV set of another
//     vertex count than the positions, indices not three per triangle;
//   - more than kMaxMeshTriangles triangles or kMaxMeshVertices vertices;
//   - a vertex index at or past the vertex count (naming the triangle, the index and the count);
//   - a position, normal or UV coordinate that is NaN or infinite (naming the vertex);
//   - no triangles, either from the start or after the repair.
// The repair: triangles without area (two corners at one place, or all three on a line: the
// cross product of two of their edges, in double precision, has length 0 or is not finite) are
// removed from indices and counted in mesh.droppedTriangles. Vertices are left as they are,
// used or not.
void checkMesh(TriangleMesh& mesh, const std::string& where);

}  // namespace refhost
