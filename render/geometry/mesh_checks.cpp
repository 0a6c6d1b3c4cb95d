/*
 * Validates a mesh in place, then takes out its triangles without area. The first failed check
 * throws, so later steps rely on earlier ones: the index check keeps the position lookups of the
 * area pass inside the array. Only the indices and the dropped count are written, so vertices keep
 * their numbers and the remaining indices stay valid.
 */
#include "render/geometry/mesh_checks.h"

#include <cmath>
#include <cstdint>

#include "render/engine/host_error.h"

namespace refhost {

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& problem) {
    throw HostError(where + ": " + problem);
}

// The first vertex whose `width` values from `values` are not all finite, or -1.
long long firstNonFiniteVertex(const std::vector<float>& values, std::size_t width) {
    // Value i belongs to vertex i / width: with width 3, value 7 is the y of vertex 2. An empty
    // array gives -1, so absent normals or UVs pass.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) return static_cast<long long>(i / width);
    }
    return -1;
}

// Has no range check of its own: vertex must be below the vertex count, which checkMesh
// establishes for the indices before it calls this.
Vec3 position(const TriangleMesh& mesh, std::uint32_t vertex) {
    const float* p = &mesh.positions[3 * static_cast<std::size_t>(vertex)];
    return {p[0], p[1], p[2]};
}

}  // namespace

void checkMesh(TriangleMesh& mesh, const std::string& where) {
    if (mesh.positions.size() % 3 != 0) {
        fail(where, "its positions are not x, y, z triples (" +
                        std::to_string(mesh.positions.size()) + " numbers)");
    }
    const std::size_t vertices = mesh.vertexCount();
    if (vertices > kMaxMeshVertices) {
        fail(where, "has " + std::to_string(vertices) + " vertices, more than the " +
                        std::to_string(kMaxMeshVertices) + " that one mesh may have");
    }
    if (!mesh.normals.empty() && mesh.normals.size() != mesh.positions.size()) {
        fail(where, "has " + std::to_string(mesh.normals.size() / 3) + " normals for " +
                        std::to_string(vertices) + " vertices");
    }
    for (int set = 0; set < 2; ++set) {
        const std::vector<float>& uvs = mesh.uvs[set];
        if (!uvs.empty() && uvs.size() != 2 * vertices) {
            fail(where, "has " + std::to_string(uvs.size() / 2) + " coordinates of UV set " +
                            std::to_string(set) + " for " + std::to_string(vertices) + " vertices");
        }
    }
    if (mesh.indices.size() % 3 != 0) {
        fail(where, "its vertex indices are not three per triangle (" +
                        std::to_string(mesh.indices.size()) + " indices)");
    }
    const std::size_t triangles = mesh.triangleCount();
    if (triangles > kMaxMeshTriangles) {
        fail(where, "has " + std::to_string(triangles) + " triangles, more than the " +
                        std::to_string(kMaxMeshTriangles) + " that one mesh may have");
    }
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
        if (mesh.indices[i] >= vertices) {
            fail(where, "triangle " + std::to_string(i / 3) + " uses vertex " +
                            std::to_string(mesh.indices[i]) + ", but the mesh has " +
                            std::to_string(vertices) + " vertices");
        }
    }
    if (const long long v = firstNonFiniteVertex(mesh.positions, 3); v >= 0) {
        fail(where, "vertex " + std::to_string(v) + " has a position that is not finite");
    }
    if (const long long v = firstNonFiniteVertex(mesh.normals, 3); v >= 0) {
        fail(where, "vertex " + std::to_string(v) + " has a normal that is not finite");
    }
    for (int set = 0; set < 2; ++set) {
        if (const long long v = firstNonFiniteVertex(mesh.uvs[set], 2); v >= 0) {
            fail(where, "vertex " + std::to_string(v) + " has UV coordinates (set " +
                            std::to_string(set) + ") that are not finite");
        }
    }

    // Triangles without area give the ray tracer nothing to hit and a normal of no direction.
    std::size_t kept = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t* corner = &mesh.indices[3 * t];
        const Vec3 a = position(mesh, corner[0]);
        // Twice the triangle's area: corners (0,0,0), (2,0,0) and (0,3,0) give a length of 6 for
        // an area of 3. Very thin triangles stay unless this comes out as exactly 0.
        const double area2 =
            length(cross(position(mesh, corner[1]) - a, position(mesh, corner[2]) - a));
        if (area2 == 0.0 || !std::isfinite(area2)) continue;
        // Compacts in place: kept never exceeds t, so a write lands on the triangle being read or
        // on one already read. If triangle 1 of 3 is dropped, triangle 2 moves to slot 1, and the
        // order holds.
        for (int k = 0; k < 3; ++k) mesh.indices[3 * kept + k] = corner[k];
        ++kept;
    }
    // Added rather than assigned, so a count from an earlier check is kept.
    mesh.droppedTriangles += triangles - kept;
    mesh.indices.resize(3 * kept);
    // The indices are already cut to nothing here, so a caller that catches this error holds a
    // changed mesh.
    if (kept == 0) {
        fail(where, triangles == 0
                        ? std::string("has no triangles")
                        : "has no triangles: all " + std::to_string(triangles) + " have no area");
    }
}

}  // namespace refhost
