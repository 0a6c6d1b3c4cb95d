// The built-in shapes: each fits the unit cube, winds its triangles counter-clockwise seen from
// outside, closes up where it is a solid, and maps the bitmap upright and unmirrored seen from
// outside, with the UV conventions that shapes.h states.
#include "render/geometry/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace {

using refhost::ShapeKind;
using refhost::TriangleMesh;
using refhost::Vec3;

constexpr double kPi = 3.14159265358979323846;

Vec3 position(const TriangleMesh& m, std::uint32_t v) {
    return {m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
}
Vec3 normal(const TriangleMesh& m, std::uint32_t v) {
    return {m.normals[3 * v], m.normals[3 * v + 1], m.normals[3 * v + 2]};
}
double u(const TriangleMesh& m, std::uint32_t v) { return m.uvs[0][2 * v]; }
double v(const TriangleMesh& m, std::uint32_t v) { return m.uvs[0][2 * v + 1]; }

// The directions in space in which u and v grow across triangle t: p = a + dPdu * (u - ua) +
// dPdv * (v - va) on the triangle's plane.
void uvDirections(const TriangleMesh& m, std::size_t t, Vec3* dPdu, Vec3* dPdv) {
    const std::uint32_t* c = &m.indices[3 * t];
    const Vec3 e1 = position(m, c[1]) - position(m, c[0]);
    const Vec3 e2 = position(m, c[2]) - position(m, c[0]);
    const double du1 = u(m, c[1]) - u(m, c[0]), dv1 = v(m, c[1]) - v(m, c[0]);
    const double du2 = u(m, c[2]) - u(m, c[0]), dv2 = v(m, c[2]) - v(m, c[0]);
    const double det = du1 * dv2 - du2 * dv1;
    *dPdu = (1.0 / det) * (dv2 * e1 - dv1 * e2);
    *dPdv = (1.0 / det) * (du1 * e2 - du2 * e1);
}

const struct {
    ShapeKind kind;
    const char* name;
    std::size_t triangles;
    bool solid;
} kShapes[] = {
    {ShapeKind::Plane, "plane", 2, false},
    {ShapeKind::Box, "box", 12, true},
    // One triangle per segment at each pole, two per segment between the 32 rings.
    {ShapeKind::Sphere, "sphere", 64 * 2 + 64 * 30 * 2, true},
    // Two per segment on the side, one per segment on each cap.
    {ShapeKind::Cylinder, "cylinder", 64 * 2 + 64 * 2, true},
};

TEST(Shapes, EveryShapeFitsTheUnitCubeAndWindsCounterClockwiseSeenFromOutside) {
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const TriangleMesh& m = *refhost::makeShape(shape.kind);
        // One copy per kind, which objects share.
        EXPECT_EQ(&m, refhost::makeShape(shape.kind).get());
        EXPECT_EQ(m.triangleCount(), shape.triangles);
        EXPECT_EQ(m.droppedTriangles, 0u);
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_TRUE(m.hasUvSet(0));
        EXPECT_FALSE(m.hasUvSet(1));
        double lowest[3] = {1, 1, 1}, highest[3] = {-1, -1, -1};
        for (std::uint32_t i = 0; i < m.vertexCount(); ++i) {
            const Vec3 p = position(m, i), n = normal(m, i);
            const double c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                lowest[k] = std::min(lowest[k], c[k]);
                highest[k] = std::max(highest[k], c[k]);
            }
            EXPECT_NEAR(refhost::length(n), 1.0, 1e-6) << "vertex " << i;
            // Away from the centre (the plane's normal lies in its own plane's normal).
            if (shape.kind != ShapeKind::Plane) {
                EXPECT_GT(refhost::dot(n, p), 0.0) << i;
            }
            EXPECT_TRUE(u(m, i) >= 0 && u(m, i) <= 1 && v(m, i) >= 0 && v(m, i) <= 1) << i;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(lowest[k], k == 1 && shape.kind == ShapeKind::Plane ? 0.0 : -0.5);
            EXPECT_DOUBLE_EQ(highest[k], k == 1 && shape.kind == ShapeKind::Plane ? 0.0 : 0.5);
        }
        for (std::size_t t = 0; t < m.triangleCount(); ++t) {
            const std::uint32_t* c = &m.indices[3 * t];
            const Vec3 a = position(m, c[0]);
            const Vec3 faceNormal = cross(position(m, c[1]) - a, position(m, c[2]) - a);
            Vec3 dPdu, dPdv;
            uvDirections(m, t, &dPdu, &dPdv);
            for (int k = 0; k < 3; ++k) {
                // Counter-clockwise seen from where the normals point, which is outside.
                EXPECT_GT(refhost::dot(faceNormal, normal(m, c[k])), 0.0) << "triangle " << t;
            }
            // u to the right of v seen from outside: the bitmap is not mirrored.
            EXPECT_GT(refhost::dot(cross(dPdu, dPdv), faceNormal), 0.0) << "triangle " << t;
        }
    }
}

TEST(Shapes, SolidsAreClosed) {
    // Every edge, by the positions of its ends, is used once each way: no gaps (the poles,
    // the seams) and no triangle turned the wrong way round.
    for (const auto& shape : kShapes) {
        if (!shape.solid) continue;
        SCOPED_TRACE(shape.name);
        const TriangleMesh& m = *refhost::makeShape(shape.kind);
        const auto key = [&](std::uint32_t i) {
            const Vec3 p = position(m, i);
            return std::make_tuple(std::lround(p.x * 1e5), std::lround(p.y * 1e5),
                                   std::lround(p.z * 1e5));
        };
        std::map<std::pair<decltype(key(0)), decltype(key(0))>, int> edges;
        for (std::size_t t = 0; t < m.triangleCount(); ++t) {
            for (int k = 0; k < 3; ++k) {
                ++edges[{key(m.indices[3 * t + k]), key(m.indices[3 * t + (k + 1) % 3])}];
            }
        }
        for (const auto& [edge, count] : edges) {
            EXPECT_EQ(count, 1);
            const auto reverse = edges.find({edge.second, edge.first});
            EXPECT_TRUE(reverse != edges.end() && reverse->second == 1);
        }
    }
}

TEST(Shapes, EachFaceOfTheBoxAndThePlaneReadsUpright) {
    // Per face normal: the directions of u and v. Side faces have v up; the top reads as the
    // plane does; the bottom continues the +z face downwards.
    const struct {
        Vec3 normal, u, v;
    } kFaces[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const ShapeKind kind : {ShapeKind::Box, ShapeKind::Plane}) {
        const TriangleMesh& m = *refhost::makeShape(kind);
        int facesSeen[6] = {};
        for (std::size_t t = 0; t < m.triangleCount(); ++t) {
            const Vec3 n = normal(m, m.indices[3 * t]);
            Vec3 dPdu, dPdv;
            uvDirections(m, t, &dPdu, &dPdv);
            for (int f = 0; f < 6; ++f) {
                if (refhost::dot(n, kFaces[f].normal) < 0.99) continue;
                ++facesSeen[f];
                // The whole UV square spans the face: a unit of u or v is the face's width.
                EXPECT_NEAR(refhost::length(dPdu - kFaces[f].u), 0.0, 1e-6) << "triangle " << t;
                EXPECT_NEAR(refhost::length(dPdv - kFaces[f].v), 0.0, 1e-6) << "triangle " << t;
            }
        }
        for (int f = 0; f < 6; ++f) {
            EXPECT_EQ(facesSeen[f], kind == ShapeKind::Box || f == 4 ? 2 : 0) << "face " << f;
        }
    }
}

TEST(Shapes, RoundShapesMapLongitudeToUAndHeightToV) {
    // u = longitude / 360 counter-clockwise seen from above from +x (so -z is at u = 0.25), with
    // u = 0 and u = 1 both on the seam at +x; the sphere's v grows with latitude from its bottom
    // pole, the cylinder's side's with height.
    for (const ShapeKind kind : {ShapeKind::Sphere, ShapeKind::Cylinder}) {
        const TriangleMesh& m = *refhost::makeShape(kind);
        bool seamAt0 = false, seamAt1 = false;
        for (std::uint32_t i = 0; i < m.vertexCount(); ++i) {
            const Vec3 p = position(m, i), n = normal(m, i);
            if (std::abs(n.y) > 0.999) continue;  // poles and caps
            const double longitude = std::atan2(-p.z, p.x) / (2 * kPi);
            const double expectedU = longitude < -1e-9 ? longitude + 1 : longitude;
            if (std::abs(expectedU) < 1e-9) {
                EXPECT_TRUE(u(m, i) == 0 || u(m, i) == 1) << i;
                seamAt0 = seamAt0 || u(m, i) == 0;
                seamAt1 = seamAt1 || u(m, i) == 1;
            } else {
                EXPECT_NEAR(u(m, i), expectedU, 1e-6) << i;
            }
            const double expectedV =
                kind == ShapeKind::Sphere ? std::asin(2 * p.y) / kPi + 0.5 : p.y + 0.5;
            EXPECT_NEAR(v(m, i), expectedV, 1e-5) << i;
        }
        EXPECT_TRUE(seamAt0 && seamAt1);
    }
    // The cylinder's top cap: u = x + 0.5, v = 0.5 - z.
    const TriangleMesh& cylinder = *refhost::makeShape(ShapeKind::Cylinder);
    int capVertices = 0;
    for (std::uint32_t i = 0; i < cylinder.vertexCount(); ++i) {
        if (normal(cylinder, i).y < 0.999) continue;
        ++capVertices;
        const Vec3 p = position(cylinder, i);
        EXPECT_NEAR(u(cylinder, i), p.x + 0.5, 1e-6) << i;
        EXPECT_NEAR(v(cylinder, i), 0.5 - p.z, 1e-6) << i;
    }
    EXPECT_EQ(capVertices, 65);
}

}  // namespace
