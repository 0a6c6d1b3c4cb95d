#include "render/geometry/shapes.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "render/geometry/mesh_checks.h"

namespace refhost {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSegments = 64;  // around y, for the sphere and the cylinder
constexpr int kRings = 32;     // from pole to pole, for the sphere

struct Builder {
    TriangleMesh mesh;

    std::uint32_t vertex(const Vec3& p, const Vec3& n, double u, double v) {
        const auto index = static_cast<std::uint32_t>(mesh.vertexCount());
        for (const double c : {p.x, p.y, p.z}) mesh.positions.push_back(static_cast<float>(c));
        for (const double c : {n.x, n.y, n.z}) mesh.normals.push_back(static_cast<float>(c));
        mesh.uvs[0].push_back(static_cast<float>(u));
        mesh.uvs[0].push_back(static_cast<float>(v));
        return index;
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    // A quad given counter-clockwise seen from outside.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // A flat square face of the unit cube: normal n, with u along uAxis and v along vAxis,
    // which must satisfy uAxis x vAxis = n for the face to be counter-clockwise seen from
    // outside.
    void face(const Vec3& n, const Vec3& uAxis, const Vec3& vAxis) {
        const Vec3 centre = 0.5 * n;
        std::uint32_t corners[4];
        const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const Vec3 p = centre + (uv[k][0] - 0.5) * uAxis + (uv[k][1] - 0.5) * vAxis;
            corners[k] = vertex(p, n, uv[k][0], uv[k][1]);
        }
        quad(corners[0], corners[1], corners[2], corners[3]);
    }
};

// The direction at longitude `segment` of kSegments around y: counter-clockwise seen from
// above, from +x towards -z. The seam's segment kSegments is segment 0 exactly.
Vec3 around(int segment) {
    const double a = 2.0 * kPi * (segment % kSegments) / kSegments;
    return {std::cos(a), 0.0, -std::sin(a)};
}

const Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};
const Vec3 kMinusX{-1, 0, 0}, kMinusY{0, -1, 0}, kMinusZ{0, 0, -1};

TriangleMesh plane() {
    Builder b;
    b.face(kY, kX, kMinusZ);
    // The face sits at y = 0.5; the plane lies at y = 0.
    for (std::size_t i = 1; i < b.mesh.positions.size(); i += 3) b.mesh.positions[i] = 0.0f;
    return b.mesh;
}

TriangleMesh box() {
    Builder b;
    b.face(kZ, kX, kY);            // front, seen from +z
    b.face(kX, kMinusZ, kY);       // right, seen from +x
    b.face(kMinusZ, kMinusX, kY);  // back
    b.face(kMinusX, kZ, kY);       // left
    b.face(kY, kX, kMinusZ);       // top, as the plane
    b.face(kMinusY, kX, kZ);       // bottom, continuing the front face downwards in the net
    return b.mesh;
}

TriangleMesh sphere() {
    Builder b;
    const double r = 0.5;
    // row[j][i]: ring j (1 .. kRings - 1, bottom to top) at segment i (0 .. kSegments).
    std::vector<std::array<std::uint32_t, kSegments + 1>> row(kRings + 1);
    for (int j = 1; j < kRings; ++j) {
        const double latitude = kPi * j / kRings - 0.5 * kPi;
        for (int i = 0; i <= kSegments; ++i) {
            const Vec3 n = std::cos(latitude) * around(i) + Vec3{0, std::sin(latitude), 0};
            row[j][i] = b.vertex(r * n, n, static_cast<double>(i) / kSegments,
                                 static_cast<double>(j) / kRings);
        }
    }
    for (int i = 0; i < kSegments; ++i) {
        const double u = (i + 0.5) / kSegments;
        const std::uint32_t bottom = b.vertex({0, -r, 0}, kMinusY, u, 0.0);
        const std::uint32_t top = b.vertex({0, r, 0}, kY, u, 1.0);
        b.triangle(bottom, row[1][i + 1], row[1][i]);
        b.triangle(row[kRings - 1][i], row[kRings - 1][i + 1], top);
        for (int j = 1; j + 1 < kRings; ++j) {
            b.quad(row[j][i], row[j][i + 1], row[j + 1][i + 1], row[j + 1][i]);
        }
    }
    return b.mesh;
}

TriangleMesh cylinder() {
    Builder b;
    const double r = 0.5;
    for (int i = 0; i < kSegments; ++i) {
        const double u0 = static_cast<double>(i) / kSegments;
        const double u1 = static_cast<double>(i + 1) / kSegments;
        const Vec3 n0 = around(i), n1 = around(i + 1);
        b.quad(b.vertex(r * n0 - Vec3{0, r, 0}, n0, u0, 0.0),
               b.vertex(r * n1 - Vec3{0, r, 0}, n1, u1, 0.0),
               b.vertex(r * n1 + Vec3{0, r, 0}, n1, u1, 1.0),
               b.vertex(r * n0 + Vec3{0, r, 0}, n0, u0, 1.0));
    }
    for (const double side : {1.0, -1.0}) {
        const Vec3 n{0, side, 0};
        // Top: v = 0.5 - z; bottom: v = z + 0.5.
        const auto capVertex = [&](const Vec3& p) {
            return b.vertex(p, n, p.x + 0.5, side > 0 ? 0.5 - p.z : p.z + 0.5);
        };
        const std::uint32_t centre = capVertex({0, side * r, 0});
        std::array<std::uint32_t, kSegments> rim{};
        for (int i = 0; i < kSegments; ++i) rim[i] = capVertex(r * around(i) + side * r * kY);
        for (int i = 0; i < kSegments; ++i) {
            const std::uint32_t a = rim[i], c = rim[(i + 1) % kSegments];
            // The rim runs counter-clockwise seen from above.
            if (side > 0) {
                b.triangle(centre, a, c);
            } else {
                b.triangle(centre, c, a);
            }
        }
    }
    return b.mesh;
}

std::shared_ptr<const TriangleMesh> built(TriangleMesh mesh, const char* name) {
    checkMesh(mesh, std::string("the built-in ") + name);
    return std::make_shared<const TriangleMesh>(std::move(mesh));
}

}  // namespace

std::shared_ptr<const TriangleMesh> makeShape(ShapeKind kind) {
    static const std::array<std::shared_ptr<const TriangleMesh>, 4> shapes = {
        built(plane(), "plane"), built(box(), "box"), built(sphere(), "sphere"),
        built(cylinder(), "cylinder")};
    static_assert(static_cast<int>(ShapeKind::Cylinder) == 3, "one mesh per ShapeKind, in order");
    return shapes[static_cast<std::size_t>(kind)];
}

}  // namespace refhost
