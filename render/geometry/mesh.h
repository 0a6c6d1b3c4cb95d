// A triangle mesh as the renderer keeps it: vertex positions, optional normals, up to two UV
// sets and three vertex indices per triangle, all checked (mesh_checks.h) before the ray
// tracer sees them. Mesh files and built-in shapes make them; a scene object places one with a
// transform, and objects that share a mesh share one copy of it in the ray tracer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "render/geometry/transform.h"

namespace refhost {

struct TriangleMesh {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> normals;    // x, y, z per vertex, or empty: the triangles' own normals
    // u, v per vertex of UV set 0 and 1, or empty when the mesh has no such set. v runs up the
    // bitmap (0 at its bottom row), as the host's generators give it.
    std::vector<float> uvs[2];
    std::vector<std::uint32_t> indices;  // three per triangle, counter-clockwise seen from outside
    // Triangles that the checks dropped for having no area (two corners at one place, or all
    // three on a line).
    std::size_t droppedTriangles = 0;

    std::size_t vertexCount() const { return positions.size() / 3; }
    std::size_t triangleCount() const { return indices.size() / 3; }
    bool hasUvSet(int set) const { return set >= 0 && set < 2 && !uvs[set].empty(); }
};

// One object of a mesh file: a glTF node with a mesh, or an OBJ group, placed by its transform
// (a glTF node's, its parents' applied after it; the identity in OBJ), with the attributes that
// the file gives it (a glTF node's "extras" object: strings, numbers, colours as arrays).
struct MeshObject {
    std::string name;
    std::shared_ptr<const TriangleMesh> mesh;
    Transform transform;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> attributes;
};

}  // namespace refhost
