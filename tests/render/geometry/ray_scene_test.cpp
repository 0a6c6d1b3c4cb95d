// The ray tracer: instances of one mesh reporting their own object, distance, normals and UVs
// under their transforms, occlusion agreeing with the nearest hit, the object around a point,
// and the meshes and placements it refuses.
#include "render/geometry/ray_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "render/engine/host_error.h"

namespace {

using refhost::RayScene;
using refhost::SurfaceHit;
using refhost::Transform;
using refhost::TriangleMesh;
using refhost::Vec3;

constexpr double kInf = std::numeric_limits<double>::infinity();

void expectNear(const Vec3& a, const Vec3& b, double tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A unit square on the plane x + z = 0 facing (1, 0, 1), corners at x, y = +-0.5. Vertex normals
// (1, y, 1) / 1.5 of equal length, so that they interpolate to (1, y, 1) / 1.5 at object y.
// UV set 0 (x + 0.5, y + 0.5), set 1 (2 y + 1, x + 0.5).
std::shared_ptr<const TriangleMesh> tiltedQuad() {
    auto mesh = std::make_shared<TriangleMesh>();
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& c : corners) {
        const float x = c[0], y = c[1];
        mesh->positions.insert(mesh->positions.end(), {x, y, -x});
        mesh->normals.insert(mesh->normals.end(), {1.0f / 1.5f, y / 1.5f, 1.0f / 1.5f});
        mesh->uvs[0].insert(mesh->uvs[0].end(), {x + 0.5f, y + 0.5f});
        mesh->uvs[1].insert(mesh->uvs[1].end(), {2.0f * y + 1.0f, x + 0.5f});
    }
    mesh->indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// The same square facing +z in the xy plane, UV set 0 only, no normals.
std::shared_ptr<const TriangleMesh> flatQuad() {
    auto mesh = std::make_shared<TriangleMesh>();
    mesh->positions = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    mesh->uvs[0] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    mesh->indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// The cube [-0.5, 0.5]^3 as 12 triangles counter-clockwise seen from outside, no normals or
// UVs.
std::shared_ptr<const TriangleMesh> box() {
    auto mesh = std::make_shared<TriangleMesh>();
    for (int i = 0; i < 8; ++i) {
        mesh->positions.insert(
            mesh->positions.end(),
            {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
    }
    // Each face's corners counter-clockwise seen from outside.
    const std::uint32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        mesh->indices.insert(mesh->indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    }
    return mesh;
}

Transform scaled(const Vec3& translate, const Vec3& scale) {
    return refhost::transformFrom(translate, {0, 0, 0}, scale);
}

TEST(RayScene, InstancesOfOneMeshReportTheirOwnSurface) {
    RayScene scene;
    const int tilted = scene.addMesh(tiltedQuad());
    const int flat = scene.addMesh(flatQuad());
    const Vec3 scale{2.0, 1.0, 0.5};
    scene.addInstance(tilted, scaled({0, 0, -5}, {1, 1, 1}), 7);
    scene.addInstance(tilted, scaled({3, 0, -5}, scale), 3);
    scene.addInstance(flat, scaled({0, 3, -5}, {1, 1, 1}), 0);
    scene.commit();

    const struct {
        int object;
        Vec3 translate, scale;
    } placed[] = {{7, {0, 0, -5}, {1, 1, 1}}, {3, {3, 0, -5}, scale}};
    for (const auto& in : placed) {
        for (const double x : {-0.4, -0.05, 0.3}) {
            for (const double y : {-0.35, 0.1, 0.45}) {
                SCOPED_TRACE(testing::Message()
                             << "object " << in.object << " at " << x << ", " << y);
                const auto world = [&](double ox, double oy, double oz) {
                    return Vec3{in.translate.x + in.scale.x * ox, in.translate.y + in.scale.y * oy,
                                in.translate.z + in.scale.z * oz};
                };
                const Vec3 point = world(x, y, -x);
                const Vec3 origin{point.x, point.y, 0.0};
                SurfaceHit hit;
                ASSERT_TRUE(scene.intersect(origin, {0, 0, -1}, 0.0, kInf, &hit));
                EXPECT_EQ(hit.object, in.object);
                EXPECT_NEAR(hit.t, -point.z, 1e-12);
                expectNear(hit.position, point, 1e-12, "position");
                // Normals go through the inverse transpose: (1, 0, 1) becomes (1/sx, 0, 1/sz).
                const Vec3 ng = refhost::normalized({1 / in.scale.x, 0, 1 / in.scale.z});
                expectNear(hit.geometricNormal, ng, 1e-12, "geometric normal");
                expectNear(hit.shadingNormal,
                           refhost::normalized({1 / in.scale.x, y / in.scale.y, 1 / in.scale.z}),
                           1e-6, "shading normal");
                EXPECT_TRUE(hit.frontFace);
                EXPECT_NEAR(hit.uv[0][0], x + 0.5, 1e-6);
                EXPECT_NEAR(hit.uv[0][1], y + 0.5, 1e-6);
                EXPECT_NEAR(hit.uv[1][0], 2 * y + 1, 1e-6);
                EXPECT_NEAR(hit.uv[1][1], x + 0.5, 1e-6);
                // u0 moves along object (1, 0, -1), v0 along y; set 1 swaps them, at half speed
                // in y.
                expectNear(hit.dpdu[0], world(1, 0, -1) - world(0, 0, 0), 1e-12, "dp/du set 0");
                expectNear(hit.dpdv[0], world(0, 1, 0) - world(0, 0, 0), 1e-12, "dp/dv set 0");
                expectNear(hit.dpdu[1], world(0, 0.5, 0) - world(0, 0, 0), 1e-12, "dp/du set 1");
                expectNear(hit.dpdv[1], world(1, 0, -1) - world(0, 0, 0), 1e-12, "dp/dv set 1");

                // From behind: the same place, its back face.
                SurfaceHit back;
                ASSERT_TRUE(scene.intersect({point.x, point.y, -20}, {0, 0, 2}, 0.0, kInf, &back));
                EXPECT_EQ(back.object, in.object);
                EXPECT_NEAR(back.t, (point.z + 20) / 2, 1e-12);
                expectNear(back.position, point, 1e-12, "position from behind");
                expectNear(back.geometricNormal, ng, 1e-12, "normal from behind");
                EXPECT_FALSE(back.frontFace);
            }
        }
    }

    // A mesh with UV set 0 only reports it as set 1 too.
    SurfaceHit hit;
    ASSERT_TRUE(scene.intersect({0.25, 2.75, 0}, {0, 0, -1}, 0.0, kInf, &hit));
    EXPECT_EQ(hit.object, 0);
    EXPECT_NEAR(hit.uv[0][0], 0.75, 1e-6);
    EXPECT_NEAR(hit.uv[0][1], 0.25, 1e-6);
    EXPECT_EQ(hit.uv[1][0], hit.uv[0][0]);
    EXPECT_EQ(hit.uv[1][1], hit.uv[0][1]);
    expectNear(hit.dpdu[1], {1, 0, 0}, 1e-12, "dp/du set 1 of a mesh with one set");
    expectNear(hit.dpdv[1], {0, 1, 0}, 1e-12, "dp/dv set 1 of a mesh with one set");
    expectNear(hit.shadingNormal, {0, 0, 1}, 0.0, "shading normal without vertex normals");
}

TEST(RayScene, BoxesKnowTheirInsideAndOcclusionAgreesWithTheNearestHit) {
    RayScene scene;
    const int cube = scene.addMesh(box());
    scene.addInstance(cube, scaled({0, 0, 0}, {1, 1, 1}), 5);
    // Mirrored: its triangles turn clockwise in the world, its outside must stay outside.
    scene.addInstance(cube, scaled({10, 0, 0}, {-1, 2, 1}), 2);
    scene.addInstance(cube, refhost::transformFrom({0, 10, 0}, {30, 45, 10}, {3, 1, 2}), 9);
    scene.commit();

    // Through the cube along +x from outside: its -x face in front, then its +x face behind.
    SurfaceHit hit;
    ASSERT_TRUE(scene.intersect({-3, 0.1, 0.2}, {1, 0, 0}, 0.0, kInf, &hit));
    EXPECT_EQ(hit.object, 5);
    EXPECT_NEAR(hit.t, 2.5, 1e-12);
    expectNear(hit.geometricNormal, {-1, 0, 0}, 1e-12, "-x face");
    expectNear(hit.shadingNormal, hit.geometricNormal, 0.0, "shading normal without normals");
    EXPECT_TRUE(hit.frontFace);
    EXPECT_EQ(hit.uv[0][0], 0.0);
    EXPECT_EQ(hit.uv[1][1], 0.0);
    expectNear(hit.dpdu[0], {0, 0, 0}, 0.0, "dp/du without UVs");
    expectNear(hit.dpdv[1], {0, 0, 0}, 0.0, "dp/dv without UVs");
    ASSERT_TRUE(scene.intersect({-3, 0.1, 0.2}, {1, 0, 0}, 2.6, kInf, &hit));
    EXPECT_NEAR(hit.t, 3.5, 1e-12);
    expectNear(hit.geometricNormal, {1, 0, 0}, 1e-12, "+x face");
    EXPECT_FALSE(hit.frontFace);
    EXPECT_FALSE(scene.intersect({-3, 0.1, 0.2}, {1, 0, 0}, 3.6, 6.0, &hit));
    EXPECT_FALSE(scene.intersect({-3, 0.1, 0.2}, {1, 0, 0}, 0.0, 2.4, &hit));
    // The mirrored cube's normals point out of it.
    ASSERT_TRUE(scene.intersect({10, 5, 0.1}, {0, -1, 0}, 0.0, kInf, &hit));
    EXPECT_EQ(hit.object, 2);
    expectNear(hit.geometricNormal, {0, 1, 0}, 1e-12, "mirrored cube's top");
    EXPECT_TRUE(hit.frontFace);

    const struct {
        Vec3 p;
        int object;
    } points[] = {
        {{0, 0, 0}, 5},  {{0.45, -0.3, 0.2}, 5}, {{0.6, 0, 0}, -1},
        {{5, 0, 0}, -1}, {{10.2, 0.9, 0}, 2},    {{10, 1.1, 0}, -1},
        {{0, 10, 0}, 9}, {{0, 12.5, 0}, -1},     {{0, 0, -40}, -1},
    };
    for (const auto& c : points) {
        EXPECT_EQ(scene.enclosingObject(c.p), c.object)
            << "at " << c.p.x << ", " << c.p.y << ", " << c.p.z;
    }

    // Rays from around the first cube towards points near it, some through it, some past it,
    // with intervals that end before it, hold it or start past it (or inside it): a shadow ray
    // is blocked exactly when a nearest hit lies in its interval.
    int blocked = 0, free = 0;
    for (int i = 0; i < 400; ++i) {
        const double a = 0.37 * i, b = 0.23 * i;
        const Vec3 origin =
            3.0 * Vec3{std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)};
        const Vec3 target{0.9 * std::sin(1.3 * i), 0.9 * std::cos(0.7 * i),
                          0.9 * std::sin(0.5 * i + 1)};
        const Vec3 direction = refhost::normalized(target - origin);
        const double tnear = (i % 3) * 1.5;
        const double tfar = 1.0 + (i % 4) * 1.5;
        SurfaceHit h;
        const bool hits = scene.intersect(origin, direction, tnear, tfar, &h);
        EXPECT_EQ(scene.occluded(origin, direction, tnear, tfar), hits) << "ray " << i;
        if (hits) {
            EXPECT_GT(h.t, tnear) << "ray " << i;
            EXPECT_LT(h.t, tfar) << "ray " << i;
        }
        ++(hits ? blocked : free);
    }
    // Both answers occur, or the comparison shows nothing.
    EXPECT_GT(blocked, 40);
    EXPECT_GT(free, 40);
    // Rays Embree cannot trace answer nothing rather than anything.
    EXPECT_FALSE(scene.intersect({-3, 0, 0}, {0, 0, 0}, 0.0, kInf, &hit));
    EXPECT_FALSE(scene.occluded({-3, 0, 0}, {std::nan(""), 1, 0}, 0.0, kInf));
}

TEST(RayScene, RefusesMeshesAndPlacementsItCannotTrace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Transform flattened = scaled({0, 0, 0}, {1, 0, 1});
    Transform notFinite;
    notFinite.m[1][2] = nan;
    Transform farAway;
    farAway.m[0][3] = kInf;
    Transform tooLargeForEmbree;
    tooLargeForEmbree.m[2][2] = 1e300;
    const struct {
        const char* name;
        int mesh;
        Transform transform;
        int object;
    } placements[] = {
        {"determinant 0", 0, flattened, 1},
        {"NaN in the matrix", 0, notFinite, 1},
        {"infinite translation", 0, farAway, 1},
        {"beyond single precision", 0, tooLargeForEmbree, 1},
        {"unknown mesh", 1, Transform{}, 1},
        {"negative mesh", -1, Transform{}, 1},
        {"negative object", 0, Transform{}, -2},
    };
    RayScene scene;
    scene.addMesh(box());
    for (const auto& c : placements) {
        EXPECT_THROW(scene.addInstance(c.mesh, c.transform, c.object), refhost::HostError)
            << c.name;
    }

    auto outOfRange = std::make_shared<TriangleMesh>(*box());
    outOfRange->indices[7] = 8;
    auto shortUvs = std::make_shared<TriangleMesh>(*box());
    shortUvs->uvs[1] = {0.0f, 0.0f};
    EXPECT_THROW(scene.addMesh(nullptr), refhost::HostError);
    EXPECT_THROW(scene.addMesh(outOfRange), refhost::HostError);
    EXPECT_THROW(scene.addMesh(shortUvs), refhost::HostError);

    // What was refused left nothing behind: the scene builds and holds no object.
    scene.commit();
    SurfaceHit hit;
    EXPECT_FALSE(scene.intersect({0, 0, 5}, {0, 0, -1}, 0.0, kInf, &hit));
    EXPECT_THROW(scene.addMesh(box()), refhost::HostError);
    EXPECT_THROW(scene.addInstance(0, Transform{}, 0), refhost::HostError);
}

}  // namespace
