// Mesh files and their checks: a small glTF model written by the test as .gltf (buffer embedded
// as base64) and as .glb (its binary container built here), an OBJ file with groups, a table
// of broken files that must each fail with one line naming the file and the problem, and the
// checks that every mesh passes.
#include "render/geometry/mesh_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "render/engine/host_error.h"
#include "render/geometry/mesh_checks.h"
#include "tests/render/fixtures.h"

namespace {

using refhost::HostError;
using refhost::MeshObject;
using refhost::TriangleMesh;
using refhost::Vec3;
using Json = nlohmann::ordered_json;

// Every test puts its files under this one folder with names of its own (model.gltf, beside/,
// groups.obj, broken/), so a new test needs a name that is not yet taken.
std::string folder() { return fixtures::scratch("mesh_files"); }

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper: the
// calling test records the failure and runs on.
void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes as given, which the vertex buffers and the offsets into them
    // depend on. Truncation replaces what an earlier run left at the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// Takes three bytes at a time into a 24-bit group and writes it as four 6-bit digits, highest
// first. A single byte 0x4D becomes the group 0x4D0000, digits 19 and 16, and so "TQ==". The
// model's 108 bytes divide by three and need no padding.
std::string base64(const std::string& bytes) {
    static const char* const kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // The cast to unsigned char stops a byte above 127 from being sign-extended where char
            // is signed, which would overwrite the group's higher bits. Bytes past the end count
            // as 0.
            const auto byte = i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
            group = group << 8 | byte;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // bytes.size() - i is what was left at the start of this group: with 1 byte left,
            // digits 0 and 1 are written and then two '='; with 2 left, three digits and one '=';
            // with 3 or more, four digits.
            text += k <= (bytes.size() - i) ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

// The argument's type decides how many bytes are written, so callers cast to the exact width the
// file needs: a float adds 4 bytes, a std::uint16_t 2. The bytes keep the host's order, while glTF
// stores its numbers little-endian.
template <typename T>
void append(std::string& bytes, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
}

// Replaces bytes in place, so the buffer's length and the offsets in the JSON stay true and only
// the chosen value is broken. at + sizeof(T) must not pass the end of bytes.
template <typename T>
void overwrite(std::string& bytes, std::size_t at, T value) {
    std::memcpy(&bytes[at], &value, sizeof(T));
}

// The model's buffer: a unit quad in z = 0 of four vertices and a separate triangle.
//   bytes   0..47  POSITION, 4 float VEC3: (0,0,0) (1,0,0) (1,1,0) (0,1,0)
//   bytes  48..79  TEXCOORD_0, 4 float VEC2: (x, 0.25 + 0.5 y), glTF's v down
//   bytes  80..95  TEXCOORD_1, 4 normalised unsigned short VEC2: (x, y) * 65535
//   bytes  96..107 indices, 6 unsigned short: 0 1 2  0 2 3
constexpr std::size_t kUv1Offset = 80, kIndexOffset = 96;
// The corners run counter-clockwise in x, y. Positions and both UV sets are all derived from this
// table, and the glTF test checks what it reads against it.
const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// The order of these loops is the layout that the bufferViews in modelJson describe: 48 + 32 + 16
// + 12 = 108 bytes. Changing one block moves those after it, so the view offsets, kUv1Offset and
// kIndexOffset must change with it.
std::string modelBuffer() {
    std::string bin;
    for (const auto& c : kCorners) {
        append(bin, c[0]);
        append(bin, c[1]);
        append(bin, 0.0f);
    }
    for (const auto& c : kCorners) {
        append(bin, c[0]);
        append(bin, 0.25f + 0.5f * c[1]);
    }
    for (const auto& c : kCorners) {
        // Without the cast the product is a float and append would write 4 bytes instead of 2. The
        // corners are 0 or 1, so the stored values are exactly 0 or 65535.
        append(bin, static_cast<std::uint16_t>(c[0] * 65535));
        append(bin, static_cast<std::uint16_t>(c[1] * 65535));
    }
    // The loop variable's type matters: the list holds ints, and as ints the indices would take 4
    // bytes each.
    for (const std::uint16_t i : {0, 1, 2, 0, 2, 3}) append(bin, i);
    return bin;
}

// The model: mesh 0 has the quad (indexed) and, as a second primitive, the quad's first three
// vertices again without indices. Node 0 ("parent") moves by (10, 0, 0) and scales by 2; its
// children are node 1 ("turned", a quarter turn about z, with extras) and node 2 (no name,
// moved by (0, 5, 0)), both with mesh 0.
Json modelJson(const std::string& bin, bool embedded) {
    // The length is taken from bin at this moment. A caller that changes bin's size afterwards
    // must also set byteLength, while one that overwrites values in place need not.
    Json buffer = {{"byteLength", bin.size()}};
    // A buffer without a uri means the binary chunk in a .glb. For a .gltf the caller has to add
    // one, as writeGltf and the test with the buffer file do.
    if (embedded) buffer["uri"] = "data:application/octet-stream;base64," + base64(bin);
    const auto accessor = [](int view, std::size_t offset, int componentType, std::size_t count,
                             const char* type) {
        return Json{{"bufferView", view},
                    {"byteOffset", offset},
                    {"componentType", componentType},
                    {"count", count},
                    {"type", type}};
    };
    Json uv1 = accessor(2, 0, 5123, 4, "VEC2");
    // Normalised means that the raw 65535 is read as 1.0; without the flag, UV set 1 would come
    // out as 65535.
    uv1["normalized"] = true;
    // Copied after the flag is set, so the second primitive's UVs are normalised too. Only the
    // count differs.
    Json uv1Triangle = uv1;
    uv1Triangle["count"] = 3;
    // The rotation is a quaternion (x, y, z, w). For a turn by 90 degrees about z, z and w are the
    // sine and cosine of 45 degrees, both sqrt(0.5).
    const double half = std::sqrt(0.5);
    // Accessors 4 to 6 read the same buffer views as 0 to 2 but claim 3 elements instead of 4,
    // which is how the second primitive repeats the quad's first three vertices without more
    // bytes. The broken-file table changes accessors, views, nodes and primitives by their
    // position in these lists, so a new entry belongs at the end.
    return Json{{"asset", {{"version", "2.0"}}},
                {"scene", 0},
                {"scenes", {{{"nodes", {0}}}}},
                {"nodes",
                 {{{"name", "parent"},
                   {"translation", {10, 0, 0}},
                   {"scale", {2, 2, 2}},
                   {"children", {1, 2}}},
                  {{"name", "turned"},
                   {"mesh", 0},
                   {"rotation", {0, 0, half, half}},
                   {"extras", {{"bmpname", "wood.png"}, {"angle", 30}, {"tint", {1, 0.5, 0}}}}},
                  {{"mesh", 0}, {"translation", {0, 5, 0}}}}},
                {"meshes",
                 {{{"name", "quad"},
                   {"primitives",
                    {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}, {"TEXCOORD_1", 2}}},
                      {"indices", 3}},
                     {{"attributes", {{"POSITION", 4}, {"TEXCOORD_0", 5}, {"TEXCOORD_1", 6}}},
                      {"mode", 4}}}}}}},
                {"accessors",
                 {accessor(0, 0, 5126, 4, "VEC3"), accessor(1, 0, 5126, 4, "VEC2"), uv1,
                  accessor(3, 0, 5123, 6, "SCALAR"), accessor(0, 0, 5126, 3, "VEC3"),
                  accessor(1, 0, 5126, 3, "VEC2"), uv1Triangle}},
                {"bufferViews",
                 {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
                  {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 32}},
                  {{"buffer", 0}, {"byteOffset", kUv1Offset}, {"byteLength", 16}},
                  {{"buffer", 0}, {"byteOffset", kIndexOffset}, {"byteLength", 12}}}},
                {"buffers", {buffer}}};
}

// A binary glTF container of json and bin, each chunk padded to 4 bytes.
std::string glbOf(const std::string& json, const std::string& bin) {
    std::string jsonChunk = json, binChunk = bin;
    // Rounds up to a multiple of 4: 109 bytes become 112. The JSON is padded with spaces because a
    // parser skips trailing whitespace, whereas zero bytes would be read as part of the text.
    jsonChunk.resize((jsonChunk.size() + 3) / 4 * 4, ' ');
    binChunk.resize((binChunk.size() + 3) / 4 * 4, '\0');
    std::string glb = "glTF";
    append(glb, std::uint32_t{2});
    // The total covers the 12-byte file header, an 8-byte header for each of the two chunks, and
    // the padded chunks.
    append(glb, static_cast<std::uint32_t>(12 + 8 + jsonChunk.size() + 8 + binChunk.size()));
    // A chunk is its length, its type and then its data. The length counts the padding but not the
    // chunk's own 8-byte header.
    append(glb, static_cast<std::uint32_t>(jsonChunk.size()));
    append(glb, std::uint32_t{0x4E4F534A});
    glb += jsonChunk;
    append(glb, static_cast<std::uint32_t>(binChunk.size()));
    append(glb, std::uint32_t{0x004E4942});
    glb += binChunk;
    return glb;
}

// The model as .gltf after change, which may alter its JSON (with the buffer embedded after
// the change) and its buffer.
void writeGltf(const std::string& path, const std::function<void(Json&, std::string&)>& change) {
    std::string bin = modelBuffer();
    Json json = modelJson(bin, false);
    // The change runs before the buffer is embedded, so edits to bin reach the file. A uri set by
    // the change is kept, which is how the cases with a missing or outside buffer file get theirs
    // past the embedding below.
    change(json, bin);
    if (!json["buffers"][0].contains("uri")) {
        json["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64(bin);
    }
    writeFile(path, json.dump());
}

Vec3 vertex(const TriangleMesh& mesh, std::size_t v) {
    return {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
}

// The tolerance leaves room for single-precision vertices and for the rounding of the quarter
// turn.
void expectNear(const Vec3& actual, const Vec3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6) << what;
}

// The message of the HostError that f throws, or a failure.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no HostError";
    // The empty text makes the caller's comparison with an expected message fail as well.
    return {};
}

TEST(MeshFiles, GltfAndGlbGiveTheNodesPlacedSharingTheirMesh) {
    const std::string bin = modelBuffer();
    // The upper-case extension requires the reader to recognise a format whatever the case of its
    // letters.
    const std::string gltfPath = folder() + "/model.gltf", glbPath = folder() + "/model.GLB";
    writeFile(gltfPath, modelJson(bin, true).dump(2));
    writeFile(glbPath, glbOf(modelJson(bin, false).dump(), bin));
    // Both containers hold the same model, so one set of expectations serves the two. Node 0 has
    // no mesh and gives no object of its own, only its transform to its children: two objects from
    // three nodes.
    for (const std::string& path : {gltfPath, glbPath}) {
        SCOPED_TRACE(path);
        const std::vector<MeshObject> objects = refhost::readMeshFile(path);
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0].name, "turned");
        // A node without a name is called after its index in the file, not after its place among
        // the objects, which would be 1.
        EXPECT_EQ(objects[1].name, "node 2");
        // One mesh for both nodes, the ray tracer's instances of it.
        ASSERT_EQ(objects[0].mesh, objects[1].mesh);
        const TriangleMesh& mesh = *objects[0].mesh;

        // Both primitives merged: the quad's 4 vertices, then the triangle's 3.
        ASSERT_EQ(mesh.vertexCount(), 7u);
        // The second primitive has no indices, so its vertices are taken in order, shifted by the
        // 4 vertices before them: 0 1 2 becomes 4 5 6.
        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
        EXPECT_TRUE(mesh.normals.empty());
        ASSERT_TRUE(mesh.hasUvSet(0) && mesh.hasUvSet(1));
        for (std::size_t v = 0; v < 7; ++v) {
            // Vertices 4 to 6 repeat corners 0 to 2.
            const float* c = kCorners[v < 4 ? v : v - 4];
            expectNear(vertex(mesh, v), {c[0], c[1], 0}, "vertex " + std::to_string(v));
            // glTF's v runs down: the file's 0.25 + 0.5 y is 0.75 - 0.5 y running up.
            EXPECT_NEAR(mesh.uvs[0][2 * v], c[0], 1e-6) << v;
            EXPECT_NEAR(mesh.uvs[0][2 * v + 1], 0.75 - 0.5 * c[1], 1e-6) << v;
            EXPECT_NEAR(mesh.uvs[1][2 * v], c[0], 1e-6) << v;
            EXPECT_NEAR(mesh.uvs[1][2 * v + 1], 1.0 - c[1], 1e-6) << v;
        }

        // Vertex 1 (1, 0, 0): turned a quarter about z to (0, 1, 0), then the parent's scale
        // and move: (10, 2, 0). Node 2 moves it to (1, 5, 0) first: (12, 10, 0).
        const Vec3 corner = vertex(mesh, 1);
        expectNear(objects[0].transform.point(corner), {10, 2, 0}, "turned");
        expectNear(objects[1].transform.point(corner), {12, 10, 0}, "node 2");

        // The extras in the file's order, not sorted.
        ASSERT_EQ(objects[0].attributes.size(), 3u);
        EXPECT_EQ(objects[0].attributes[0].first, "bmpname");
        EXPECT_EQ(objects[0].attributes[0].second, "wood.png");
        EXPECT_EQ(objects[0].attributes[1].first, "angle");
        EXPECT_EQ(objects[0].attributes[1].second, 30);
        EXPECT_EQ(objects[0].attributes[2].second, Json({1, 0.5, 0}));
        EXPECT_TRUE(objects[1].attributes.empty());
    }
}

TEST(MeshFiles, ABufferFileBesideTheGltfFileIsRead) {
    const std::string bin = modelBuffer();
    std::filesystem::create_directories(folder() + "/beside");
    writeFile(folder() + "/beside/model data.bin", bin);
    Json json = modelJson(bin, false);
    // The uri is percent-encoded while the file on disk has a real space, so the reader must
    // decode the name and look for it beside the .gltf.
    json["buffers"][0]["uri"] = "model%20data.bin";
    writeFile(folder() + "/beside/model.gltf", json.dump());
    const std::vector<MeshObject> objects = refhost::readMeshFile(folder() + "/beside/model.gltf");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].mesh->vertexCount(), 7u);
}

// The OBJ file: a group without a name whose faces name vt only in part, a quad "front" with
// vt and vn on every corner, and a group "side" whose corners name vt but no vn, one position
// with two different vt.
constexpr const char* kObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "f 1/1 2/2 3/3\nf 1 3 4\n"
    "g front\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
    "g side\nf 1/1 2/2 5/3\nf 1/4 5/3 4/2\n";

// A vertex is one distinct combination of the indices a corner names, so corners that agree share
// a vertex and corners that differ in vt do not.
TEST(MeshFiles, ObjGroupsUnrollTheirCornersIntoVertices) {
    const std::string path = folder() + "/groups.obj";
    writeFile(path, kObj);
    const std::vector<MeshObject> objects = refhost::readMeshFile(path);
    ASSERT_EQ(objects.size(), 3u);

    // Some of its corners have no vt: no UV set, and one vertex per position used.
    EXPECT_EQ(objects[0].name, "group 0");
    EXPECT_FALSE(objects[0].mesh->hasUvSet(0));
    // The two faces use positions 1 to 4; position 5 is in the file but not in this group, so it
    // is left out.
    EXPECT_EQ(objects[0].mesh->vertexCount(), 4u);
    EXPECT_EQ(objects[0].mesh->triangleCount(), 2u);

    // The quad, triangulated; vt k lies at position k, and OBJ's v already runs up.
    const TriangleMesh& front = *objects[1].mesh;
    EXPECT_EQ(objects[1].name, "front");
    ASSERT_EQ(front.triangleCount(), 2u);
    // The two triangles share the quad's corners along the diagonal: 4 vertices, not 6.
    ASSERT_EQ(front.vertexCount(), 4u);
    ASSERT_TRUE(front.hasUvSet(0));
    ASSERT_EQ(front.normals.size(), 12u);
    for (std::size_t v = 0; v < 4; ++v) {
        // Exact comparison is sound here, as each value is 0 or 1 and nothing is computed from it.
        EXPECT_EQ(front.uvs[0][2 * v], front.positions[3 * v]) << v;
        EXPECT_EQ(front.uvs[0][2 * v + 1], front.positions[3 * v + 1]) << v;
        expectNear({front.normals[3 * v], front.normals[3 * v + 1], front.normals[3 * v + 2]},
                   {0, 0, 1}, "normal");
    }
    EXPECT_TRUE(objects[1].attributes.empty());

    // Position 1 with vt 1 and with vt 4: two vertices.
    const TriangleMesh& side = *objects[2].mesh;
    EXPECT_EQ(objects[2].name, "side");
    EXPECT_TRUE(side.normals.empty());
    // The six corners are 1/1, 2/2, 5/3, 1/4, 5/3 and 4/2. Only 5/3 occurs twice, which leaves
    // five vertices.
    ASSERT_EQ(side.vertexCount(), 5u);
    std::vector<std::pair<float, float>> originUvs;
    for (std::size_t v = 0; v < side.vertexCount(); ++v) {
        const Vec3 p = vertex(side, v);
        if (p.x == 0 && p.y == 0 && p.z == 0)
            originUvs.emplace_back(side.uvs[0][2 * v], side.uvs[0][2 * v + 1]);
    }
    // The order is part of the check: vertices appear as their corners are first named, vt 1 (0,
    // 0) before vt 4 (0, 1).
    EXPECT_EQ(originUvs, (std::vector<std::pair<float, float>>{{0.f, 0.f}, {0.f, 1.f}}));
}

// Files that must fail, each with one line that starts with the path and names the problem.
struct BrokenFile {
    const char* what;
    const char* name;
    std::function<void(const std::string& path)> write;  // null: nothing at the path
    const char* problem;                                 // a part of the message
};

std::string truncatedGlb() {
    const std::string bin = modelBuffer();
    const std::string glb = glbOf(modelJson(bin, false).dump(), bin);
    // The binary chunk comes last and is 108 bytes long, so losing 40 cuts into it and leaves the
    // JSON whole. The header still claims the full length.
    return glb.substr(0, glb.size() - 40);
}

// The writers run inside the test, not when the table is built. File names must differ, since all
// cases share one folder and "absent.gltf" must stay unwritten.
const BrokenFile kBrokenFiles[] = {
    {"missing file", "absent.gltf", nullptr, "no such file"},
    {"folder", "folder.obj", [](const std::string& p) { std::filesystem::create_directory(p); },
     "not a regular file (a directory)"},
    {"unknown extension", "model.fbx", [](const std::string& p) { writeFile(p, "x"); },
     "unknown mesh format \".fbx\" (known: .gltf, .glb, .obj)"},
    {"truncated glb", "truncated.glb", [](const std::string& p) { writeFile(p, truncatedGlb()); },
     "truncated"},
    {"glb that is text", "text.glb", [](const std::string& p) { writeFile(p, "{\"asset\": 1}"); },
     "not a binary glTF file"},
    {"malformed JSON", "malformed.gltf",
     [](const std::string& p) { writeFile(p, "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": ["); },
     "malformed JSON"},
    {"glTF index out of range", "index.gltf",
     [](const std::string& p) {
         writeGltf(p, [](Json&, std::string& bin) {
             // Indices are 2 bytes each, so this is the second one, the 1 of triangle 0.
             overwrite(bin, kIndexOffset + 2, std::uint16_t{9});
         });
     },
     "mesh 0 primitive 0: triangle 0 uses vertex 9, but the primitive has 4 vertices"},
    {"NaN position", "nan.gltf",
     [](const std::string& p) {
         writeGltf(p, [](Json&, std::string& bin) {
             // A position takes 12 bytes, so byte 12 is the x of vertex 1.
             overwrite(bin, 12, std::numeric_limits<float>::quiet_NaN());
         });
     },
     "node \"turned\" (mesh 0): vertex 1 has a position that is not finite"},
    {"indices claiming a billion triangles", "billion.gltf",
     [](const std::string& p) {
         // The count is beyond a signed 32-bit integer, and at 2 bytes an index its size in bytes
         // is beyond an unsigned one too. The view behind it holds 12 bytes.
         writeGltf(p, [](Json& j, std::string&) { j["accessors"][3]["count"] = 3000000000u; });
     },
     "accessor 3 (indices of mesh 0 primitive 0): claims 3000000000 elements"},
    {"positions claiming 1e9 vertices", "many.glb",
     [](const std::string& p) {
         const std::string bin = modelBuffer();
         Json json = modelJson(bin, false);
         json["accessors"][0]["count"] = 1000000000;
         writeFile(p, glbOf(json.dump(), bin));
     },
     "accessor 0 (POSITION of mesh 0 primitive 0): claims 1000000000 elements"},
    {"glb buffer of no bytes", "empty-buffer.glb",
     [](const std::string& p) {
         const std::string bin = modelBuffer();
         Json json = modelJson(bin, false);
         json["buffers"][0]["byteLength"] = 0;
         writeFile(p, glbOf(json.dump(), bin));
     },
     "buffer 0 has a byteLength of 0"},
    {"buffer view past its buffer", "view.gltf",
     [](const std::string& p) {
         // The view starts at byte 96, so it would end at 1096 in a buffer of 108 bytes.
         writeGltf(p, [](Json& j, std::string&) { j["bufferViews"][3]["byteLength"] = 1000; });
     },
     "runs past the end of buffer 0"},
    {"buffer file that is missing", "missing-buffer.gltf",
     [](const std::string& p) {
         writeGltf(p, [](Json& j, std::string&) { j["buffers"][0]["uri"] = "missing.bin"; });
     },
     "buffer 0 names \"missing.bin\", which is missing"},
    {"buffer file outside the folder", "outside.gltf",
     [](const std::string& p) {
         writeGltf(p, [](Json& j, std::string&) { j["buffers"][0]["uri"] = "../model.bin"; });
     },
     "which is not a file in the glTF file's folder"},
    {"primitive of lines", "lines.gltf",
     [](const std::string& p) {
         writeGltf(p, [](Json& j, std::string&) { j["meshes"][0]["primitives"][1]["mode"] = 1; });
     },
     "mesh 0 primitive 1 has mode 1 (lines)"},
    {"nodes in a cycle", "cycle.gltf",
     [](const std::string& p) {
         // Node 2 is already a child of node 0, so the walk goes 0, 2 and back to 0.
         writeGltf(p, [](Json& j, std::string&) { j["nodes"][2]["children"] = {0}; });
     },
     "node 0 is reached twice"},
    {"OBJ position index out of range", "v.obj",
     [](const std::string& p) { writeFile(p, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n"); },
     "group \"group 0\": triangle 0 names v 7, but the file has 3 v"},
    {"OBJ vt index out of range", "vt.obj",
     [](const std::string& p) {
         writeFile(p, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\ng a\nf 1/1 2/1 3/2\n");
     },
     "group \"a\": triangle 0 names vt 2, but the file has 1 vt"},
    {"OBJ relative vn index before the first", "vn.obj",
     [](const std::string& p) {
         // Negative indices count back from the latest entry. With one vn in the file only -1
         // names one, and -3 lies before it.
         writeFile(p, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//-3 3//1\n");
     },
     "triangle 0 names a vn before the first"},
    {"OBJ quad with a position out of range", "quad.obj",
     [](const std::string& p) { writeFile(p, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 3 9\n"); },
     "a face names a vertex position (v) that the file does not have"},
    {"OBJ without faces", "empty.obj", [](const std::string& p) { writeFile(p, "v 0 0 0\n"); },
     "has no faces"},
    {"OBJ NaN position", "nan.obj",
     [](const std::string& p) { writeFile(p, "v 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n"); },
     "line 2 (\"v 1 nan 0\"): \"nan\" is not a finite number"},
    {"OBJ coordinate beyond double range", "huge.obj",
     [](const std::string& p) { writeFile(p, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 1e999 0\nf 1 2 3\n"); },
     "line 4 (\"vt 1e999 0\"): \"1e999\" is not a finite number"},
};

TEST(MeshFiles, BrokenFilesFailWithOneLineNamingTheFileAndTheProblem) {
    for (const BrokenFile& broken : kBrokenFiles) {
        SCOPED_TRACE(broken.what);
        const std::string path = folder() + "/broken/" + broken.name;
        // Opening a file for writing does not create its folder, so this comes before the case's
        // writer.
        std::filesystem::create_directories(folder() + "/broken");
        if (broken.write) broken.write(path);
        const std::string message = errorOf([&] { refhost::readMeshFile(path); });
        // rfind with position 0 matches only at the very start, which makes this a test for the
        // prefix.
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(broken.problem), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// A mesh that passes: two triangles of a unit square, with normals and UV set 0.
TriangleMesh square() {
    // Four vertices and six indices, all consistent, so a test that changes one array knows what
    // checkMesh is complaining about.
    TriangleMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.uvs[0] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

TEST(MeshChecks, TrianglesWithoutAreaAreDroppedAndCounted) {
    TriangleMesh mesh = square();
    // Vertices 4 and 5.
    mesh.positions.insert(mesh.positions.end(), {2, 2, 0, 3, 3, 0});
    mesh.normals.insert(mesh.normals.end(), {0, 0, 1, 0, 0, 1});
    mesh.uvs[0].insert(mesh.uvs[0].end(), {0, 0, 0, 0});
    // Two corners at one place; three on a line (0, 4, 5 lie on y = x); one that stays.
    mesh.indices = {0, 1, 1, 0, 4, 5, 0, 1, 2, 2, 2, 2};
    refhost::checkMesh(mesh, "m");
    // Of the four triangles only 0 1 2 has an area. The vertices stay, used or not, so the
    // remaining indices need no renumbering.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.droppedTriangles, 3u);
    EXPECT_EQ(mesh.vertexCount(), 6u);

    // When every triangle is dropped the mesh is refused rather than returned empty, with a
    // message that differs from that of a mesh which had none to begin with.
    TriangleMesh flat = square();
    flat.indices = {0, 1, 1, 0, 0, 2};
    EXPECT_EQ(errorOf([&] { refhost::checkMesh(flat, "flat"); }),
              "flat: has no triangles: all 2 have no area");
    TriangleMesh empty = square();
    empty.indices.clear();
    EXPECT_EQ(errorOf([&] { refhost::checkMesh(empty, "empty"); }), "empty: has no triangles");
}

TEST(MeshChecks, MeshesThatDoNotFitTogetherAreRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    // Each change breaks one array of a fresh square, and the message gives the owner of the
    // broken element. indices[4] belongs to triangle 1 (4 / 3), and its new value 4 is the first
    // one out of range; positions[7] belongs to vertex 2 (7 / 3), normals[11] to vertex 3, and
    // uvs[0][3], at two numbers a vertex, to vertex 1.
    const struct {
        const char* what;
        std::function<void(TriangleMesh&)> change;
        const char* message;
    } cases[] = {
        {"index out of range", [](TriangleMesh& m) { m.indices[4] = 4; },
         "m: triangle 1 uses vertex 4, but the mesh has 4 vertices"},
        {"positions not triples", [](TriangleMesh& m) { m.positions.push_back(0); },
         "m: its positions are not x, y, z triples (13 numbers)"},
        {"normals of another count", [](TriangleMesh& m) { m.normals.resize(9); },
         "m: has 3 normals for 4 vertices"},
        {"UV set 1 of another count",
         [](TriangleMesh& m) {
             m.uvs[1] = {0, 0};
         },
         "m: has 1 coordinates of UV set 1 for 4 vertices"},
        {"indices not triples", [](TriangleMesh& m) { m.indices.pop_back(); },
         "m: its vertex indices are not three per triangle (5 indices)"},
        {"infinite position", [&](TriangleMesh& m) { m.positions[7] = inf; },
         "m: vertex 2 has a position that is not finite"},
        {"NaN normal", [](TriangleMesh& m) { m.normals[11] = std::nanf(""); },
         "m: vertex 3 has a normal that is not finite"},
        {"infinite UV", [&](TriangleMesh& m) { m.uvs[0][3] = -inf; },
         "m: vertex 1 has UV coordinates (set 0) that are not finite"},
    };
    for (const auto& c : cases) {
        TriangleMesh mesh = square();
        c.change(mesh);
        const std::string message = errorOf([&] { refhost::checkMesh(mesh, "m"); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
}

}  // namespace
