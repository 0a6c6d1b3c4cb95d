// Wavefront OBJ files, read by tinyobjloader from the file's bytes (so that no material file
// is opened) and unrolled into one vertex per distinct (v, vn, vt) combination of a group.
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "render/engine/host_error.h"
#include "render/geometry/mesh_checks.h"
#include "render/geometry/mesh_file_formats.h"

namespace refhost {

namespace {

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

// tinyobjloader reads a number it cannot parse ("nan", "inf", "1e999", "abc") as 0 without a
// word, which would move the vertex: the numbers of every "v", "vn" and "vt" line are checked
// first, each one a finite number as a whole.
void checkNumbers(const std::string& path, const std::string& text) {
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++lineNumber;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos) continue;
        const std::size_t keyEnd = line.find_first_of(" \t", at);
        const std::string key = line.substr(at, keyEnd == std::string::npos ? keyEnd : keyEnd - at);
        if (key != "v" && key != "vn" && key != "vt") continue;
        for (at = keyEnd; at != std::string::npos && at < line.size();) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string::npos) break;
            std::size_t tokenEnd = line.find_first_of(" \t", at);
            if (tokenEnd == std::string::npos) tokenEnd = line.size();
            const std::string token = line.substr(at, tokenEnd - at);
            char* rest = nullptr;
            const double value = std::strtod(token.c_str(), &rest);
            if (rest == token.c_str() || *rest != '\0' || !std::isfinite(value)) {
                const std::string shown = line.size() > 60 ? line.substr(0, 57) + "..." : line;
                throw HostError(path + ": line " + std::to_string(lineNumber) + " (\"" +
                                oneLine(shown) + "\"): \"" + oneLine(token.substr(0, 30)) +
                                "\" is not a finite number");
            }
            at = tokenEnd;
        }
    }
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
    checkNumbers(path, text);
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
