// Wavefront OBJ files, read by tinyobjloader from the file's bytes (so that no material file
// is opened) and unrolled into one vertex per distinct (v, vn, vt) combination of a group.
#include <tiny_obj_loader.h>

#include <cstdint>
#include <unordered_map>

#include "render/engine/host_error.h"
#include "render/geometry/mesh_checks.h"
#include "render/geometry/mesh_file_formats.h"

namespace refhost {

namespace {

// tinyobjloader's messages, which end each line with a newline, as one line.
std::string oneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty() && line.back() != ' ') line += "; ";
        } else {
            line += c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
    return line;
}

// tinyobjloader keeps a triangle whose position index is out of range as it is, but leaves out
// a quad with one and only warns: these warnings are errors here.
void refuseDroppedFaces(const std::string& path, const std::string& warnings) {
    for (const char* problem : {"Vertex indices out of bounds", "Face with invalid vertex index"}) {
        if (warnings.find(problem) != std::string::npos) {
            throw HostError(path +
                            ": a face names a vertex position (v) that the file does not "
                            "have");
        }
    }
}

// Checks one corner's index into an array of count entries: tinyobjloader gives 0-based
// indices as they resolve (relative ones too), -1 for none. What the file wrote is 1-based.
void checkIndex(int index, std::size_t count, bool optional, const char* kind, std::size_t triangle,
                const std::string& where) {
    if (index == -1 && optional) return;
    if (index >= 0 && static_cast<std::size_t>(index) < count) return;
    const std::string named = index >= 0 ? kind + std::string(" ") + std::to_string(index + 1)
                                         : std::string("a ") + kind + " before the first";
    throw HostError(where + ": triangle " + std::to_string(triangle) + " names " + named +
                    ", but the file has " + std::to_string(count) + " " + kind);
}

struct Corner {
    int v, vn, vt;
    bool operator==(const Corner& o) const { return v == o.v && vn == o.vn && vt == o.vt; }
};

struct CornerHash {
    std::size_t operator()(const Corner& c) const {
        std::uint64_t h = static_cast<std::uint32_t>(c.v);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c.vn);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c.vt);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

TriangleMesh unrolled(const tinyobj::attrib_t& attrib, const tinyobj::mesh_t& faces,
                      const std::string& where) {
    const std::size_t positions = attrib.vertices.size() / 3;
    const std::size_t normals = attrib.normals.size() / 3;
    const std::size_t coordinates = attrib.texcoords.size() / 2;
    for (const unsigned char corners : faces.num_face_vertices) {
        if (corners != 3) throw HostError(where + ": has a face that could not be triangulated");
    }
    bool everyNormal = true, everyUv = true;
    for (std::size_t i = 0; i < faces.indices.size(); ++i) {
        const tinyobj::index_t& c = faces.indices[i];
        checkIndex(c.vertex_index, positions, false, "v", i / 3, where);
        checkIndex(c.normal_index, normals, true, "vn", i / 3, where);
        checkIndex(c.texcoord_index, coordinates, true, "vt", i / 3, where);
        everyNormal = everyNormal && c.normal_index >= 0;
        everyUv = everyUv && c.texcoord_index >= 0;
    }

    TriangleMesh mesh;
    std::unordered_map<Corner, std::uint32_t, CornerHash> vertexOf;
    vertexOf.reserve(faces.indices.size());
    mesh.indices.reserve(faces.indices.size());
    for (const tinyobj::index_t& c : faces.indices) {
        const Corner corner{c.vertex_index, everyNormal ? c.normal_index : -1,
                            everyUv ? c.texcoord_index : -1};
        const auto found = vertexOf.find(corner);
        if (found != vertexOf.end()) {
            mesh.indices.push_back(found->second);
            continue;
        }
        const auto vertex = static_cast<std::uint32_t>(vertexOf.size());
        vertexOf.emplace(corner, vertex);
        mesh.indices.push_back(vertex);
        for (int k = 0; k < 3; ++k) {
            mesh.positions.push_back(
                static_cast<float>(attrib.vertices[3 * std::size_t(corner.v) + k]));
        }
        if (everyNormal) {
            for (int k = 0; k < 3; ++k) {
                mesh.normals.push_back(
                    static_cast<float>(attrib.normals[3 * std::size_t(corner.vn) + k]));
            }
        }
        if (everyUv) {
            for (int k = 0; k < 2; ++k) {
                mesh.uvs[0].push_back(
                    static_cast<float>(attrib.texcoords[2 * std::size_t(corner.vt) + k]));
            }
        }
    }
    return mesh;
}

}  // namespace

std::vector<MeshObject> readObjFile(const std::string& path) {
    const std::string text = readWholeMeshFile(path);
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    // From a string with no material text: "mtllib" opens no file.
    if (!reader.ParseFromString(text, std::string(), config)) {
        const std::string why = oneLine(reader.Error());
        throw HostError(path + ": " + (why.empty() ? std::string("not a valid OBJ file") : why));
    }

    std::vector<MeshObject> objects;
    const std::vector<tinyobj::shape_t>& shapes = reader.GetShapes();
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const tinyobj::shape_t& shape = shapes[s];
        MeshObject object;
        object.name = shape.name.empty() ? "group " + std::to_string(s) : shape.name;
        const std::string where = path + ": group \"" + object.name + "\"";
        if (!shape.lines.indices.empty() || !shape.points.indices.empty()) {
            throw HostError(where +
                            ": has lines or points (\"l\", \"p\"), which are not "
                            "surfaces");
        }
        TriangleMesh mesh = unrolled(reader.GetAttrib(), shape.mesh, where);
        checkMesh(mesh, where);
        object.mesh = std::make_shared<const TriangleMesh>(std::move(mesh));
        objects.push_back(std::move(object));
    }
    // After the groups, whose checks name the triangle when tinyobjloader kept it.
    refuseDroppedFaces(path, reader.Warning());
    if (objects.empty()) throw HostError(path + ": has no faces");
    return objects;
}

}  // namespace refhost
