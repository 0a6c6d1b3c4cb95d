// A pixel's footprint in UV terms, through the camera, the ray tracer and uvFootprint together
// against the analytic footprint of planes, and uvFootprint's own solving and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "render/geometry/camera.h"
#include "render/geometry/ray_scene.h"
#include "render/geometry/surface_footprint.h"

namespace {

using refhost::Vec3;

constexpr double kPi = 3.14159265358979323846;

// The square [-0.5, 0.5]^2 in the xy plane facing +z, u along +x and v along +y over [0, 1]:
// placed with scale s, a UV unit spans s world units.
std::shared_ptr<const refhost::TriangleMesh> unitQuad() {
    auto mesh = std::make_shared<refhost::TriangleMesh>();
    mesh->positions = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    mesh->uvs[0] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    mesh->indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

struct Footprint {
    double right[2], down[2];
};

// Traces pixel (x, y) of camera into the scene and returns the footprint of a one-pixel step.
Footprint trace(const refhost::PerspectiveCamera& camera, const refhost::RayScene& scene, double x,
                double y) {
    const auto ray = camera.ray(x, y, 1.0);
    refhost::SurfaceHit hit;
    Footprint f{};
    EXPECT_TRUE(scene.intersect(ray.origin, ray.direction, 0.0, 1e30, &hit));
    EXPECT_TRUE(refhost::uvFootprint(ray, hit.position, hit.geometricNormal, hit.dpdu[0],
                                     hit.dpdv[0], f.right, f.down));
    return f;
}

TEST(UvFootprint, PlaneFacingTheCameraGivesTheSameTexelsPerPixelEverywhere) {
    const struct {
        double distance, fov, worldPerUv;
        int width, height;
    } cases[] = {{5.0, 40.0, 6.0, 640, 480}, {1.5, 90.0, 2.0, 300, 300}, {40.0, 8.0, 0.5, 64, 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "d " << c.distance << " fov " << c.fov << " scale " << c.worldPerUv);
        refhost::RayScene scene;
        // Wide enough to fill the image, over a whole number of UV units so that the UVs
        // (single precision in the mesh) are exact.
        const double span =
            std::ceil(8.0 * c.distance * std::tan(c.fov * kPi / 360.0) / c.worldPerUv);
        const double size = span * c.worldPerUv;
        auto big = std::make_shared<refhost::TriangleMesh>(*unitQuad());
        for (float& uv : big->uvs[0]) uv *= static_cast<float>(span);
        const int mesh = scene.addMesh(big);
        scene.addInstance(mesh, refhost::transformFrom({0, 0, 0}, {0, 0, 0}, {size, size, 1}), 0);
        scene.commit();

        refhost::CameraDesc d;
        d.position = {0, 0, c.distance};
        d.fovDegrees = c.fov;
        const refhost::PerspectiveCamera camera(d, c.width, c.height);
        const double perPixel =
            2.0 * c.distance * std::tan(c.fov * kPi / 360.0) / c.height / c.worldPerUv;
        // Texels per pixel of a bitmap N texels wide: N * perPixel.
        for (const double x : {c.width / 2.0, 0.5, c.width - 3.0}) {
            for (const double y : {c.height / 2.0, 2.5, c.height - 0.5}) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                const Footprint f = trace(camera, scene, x, y);
                EXPECT_NEAR(f.right[0], perPixel, 1e-9 * perPixel);
                EXPECT_NEAR(f.right[1], 0.0, 1e-9 * perPixel);
                EXPECT_NEAR(f.down[0], 0.0, 1e-9 * perPixel);
                // Down the image is down the plane's v, which runs up the bitmap.
                EXPECT_NEAR(f.down[1], -perPixel, 1e-9 * perPixel);
            }
        }
    }
}

TEST(UvFootprint, PlaneAtAGrazingAngleStretchesTheFootprintDownTheView) {
    const double d = 5.0, fov = 40.0, worldPerUv = 2.5;
    const int width = 640, height = 480;
    const double step = 2.0 * std::tan(fov * kPi / 360.0) / height;  // at distance 1
    for (const double theta : {60.0, 20.0, 5.0}) {
        SCOPED_TRACE(testing::Message() << "theta " << theta);
        const double a = theta * kPi / 180.0;
        // The quad turned about x so that its normal is (0, -cos a, sin a) and its v axis
        // (0, sin a, cos a): the centre ray (down -z) meets it at angle a.
        refhost::RayScene scene;
        const double size = 200.0;  // 80 UV units: exact in single precision
        auto big = std::make_shared<refhost::TriangleMesh>(*unitQuad());
        for (float& uv : big->uvs[0]) uv *= static_cast<float>(size / worldPerUv);
        const int mesh = scene.addMesh(big);
        scene.addInstance(
            mesh, refhost::transformFrom({0, 0, 0}, {90.0 - theta, 0, 0}, {size, size, 1}), 0);
        scene.commit();

        refhost::CameraDesc desc;
        desc.position = {0, 0, d};
        desc.fovDegrees = fov;
        const refhost::PerspectiveCamera camera(desc, width, height);
        const Footprint f = trace(camera, scene, width / 2.0, height / 2.0);

        // The down neighbour runs along (0, -step, -1) and meets the plane at t below; its
        // distance from the centre hit (the origin) along the v axis is the v change.
        const double t = d * std::sin(a) / (std::sin(a) - step * std::cos(a));
        const double y = -step * t, z = d - t;
        const double dv = (y * std::sin(a) + z * std::cos(a)) / worldPerUv;
        EXPECT_NEAR(f.down[1], dv, 1e-6 * std::fabs(dv));
        EXPECT_NEAR(f.down[0], 0.0, 1e-9 * std::fabs(dv));
        // To first order the stretch is 1 / sin a of the facing plane's footprint.
        EXPECT_NEAR(-f.down[1], d * step / std::sin(a) / worldPerUv,
                    0.02 * d * step / std::sin(a) / worldPerUv);
        // Across the view the plane does not tilt: the right side stays d * step.
        EXPECT_NEAR(f.right[0], d * step / worldPerUv, 1e-9 * d * step / worldPerUv);
        EXPECT_NEAR(f.right[1], 0.0, 1e-9 * d * step / worldPerUv);
    }
}

// A ray differential from above the plane z = 0 whose neighbours aim at given points on it.
refhost::RayDifferential aimedAt(const Vec3& right, const Vec3& down) {
    refhost::RayDifferential r;
    r.origin = r.rightOrigin = r.downOrigin = {0.3, -0.2, 4.0};
    r.direction = refhost::normalized(Vec3{0, 0, 0} - r.origin);
    r.rightDirection = refhost::normalized(right - r.origin);
    r.downDirection = refhost::normalized(down - r.origin);
    return r;
}

TEST(UvFootprint, SolvesSkewedAxesAndRefusesWhatHasNoFootprint) {
    // Axes neither unit nor at right angles, a normal not of unit length.
    const Vec3 p{0, 0, 0}, n{0, 0, 3};
    const Vec3 dpdu{2, 0, 0}, dpdv{0.5, 1.5, 0};
    const Vec3 r = 0.01 * dpdu + 0.002 * dpdv, dn = -0.004 * dpdu + -0.03 * dpdv;
    double right[2], down[2];
    ASSERT_TRUE(refhost::uvFootprint(aimedAt(r, dn), p, n, dpdu, dpdv, right, down));
    EXPECT_NEAR(right[0], 0.01, 1e-14);
    EXPECT_NEAR(right[1], 0.002, 1e-14);
    EXPECT_NEAR(down[0], -0.004, 1e-14);
    EXPECT_NEAR(down[1], -0.03, 1e-14);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    refhost::RayDifferential parallel = aimedAt(r, dn);
    parallel.downDirection = {1, 0, 0};
    refhost::RayDifferential behind = aimedAt(r, dn);
    behind.rightDirection = {0, 0, 1};
    refhost::RayDifferential notFinite = aimedAt(r, dn);
    notFinite.rightOrigin.x = nan;
    const struct {
        const char* name;
        refhost::RayDifferential ray;
        Vec3 n, dpdu, dpdv;
    } cases[] = {
        {"neighbour parallel to the plane", parallel, n, dpdu, dpdv},
        {"neighbour meets the plane behind it", behind, n, dpdu, dpdv},
        {"neighbour not finite", notFinite, n, dpdu, dpdv},
        {"zero normal", aimedAt(r, dn), {0, 0, 0}, dpdu, dpdv},
        {"zero dp/du", aimedAt(r, dn), n, {0, 0, 0}, dpdv},
        {"parallel dp/du and dp/dv", aimedAt(r, dn), n, dpdu, -3.0 * dpdu},
        {"nearly parallel dp/du and dp/dv", aimedAt(r, dn), n, dpdu, dpdu + Vec3{0, 1e-8, 0}},
    };
    for (const auto& c : cases) {
        right[0] = right[1] = down[0] = down[1] = 7.0;
        EXPECT_FALSE(refhost::uvFootprint(c.ray, p, c.n, c.dpdu, c.dpdv, right, down)) << c.name;
        EXPECT_EQ(right[0], 0.0) << c.name;
        EXPECT_EQ(right[1], 0.0) << c.name;
        EXPECT_EQ(down[0], 0.0) << c.name;
        EXPECT_EQ(down[1], 0.0) << c.name;
    }
}

}  // namespace
