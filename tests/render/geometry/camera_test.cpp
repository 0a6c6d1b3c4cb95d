// The pinhole camera: where its rays go for look-at and matrix placements, and the views it
// refuses.
#include "render/geometry/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "render/engine/host_error.h"

namespace {

using refhost::CameraDesc;
using refhost::PerspectiveCamera;
using refhost::Vec3;

constexpr double kPi = 3.14159265358979323846;

// The vectors may have any length but zero. Rounding can push the quotient for parallel vectors
// just past 1, where acos gives NaN, hence the clamp.
double angleBetween(const Vec3& a, const Vec3& b) {
    return std::acos(std::fmax(
        -1.0, std::fmin(1.0, refhost::dot(a, b) / (refhost::length(a) * refhost::length(b)))));
}

// A tolerance of 0 asks for equal values, which the tests use for positions that must come through
// unchanged.
void expectNear(const Vec3& a, const Vec3& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

CameraDesc lookAt(const Vec3& position, const Vec3& target, const Vec3& up, double fov) {
    CameraDesc d;
    d.position = position;
    d.lookAt = target;
    d.up = up;
    d.fovDegrees = fov;
    return d;
}

// Both tests of accepted views run over these. They mix narrow and wide fields with up vectors
// that are neither unit length nor perpendicular to the view, so a camera that uses up as given,
// without making it square to the view, fails.
const CameraDesc kViews[] = {
    lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 40.0),
    lookAt({3, -2, 7}, {-1, 0.5, 2}, {0.2, 1, 0.1}, 65.0),
    lookAt({0, 10, 0.01}, {0, 0, 0}, {0, 1, 0}, 10.0),  // almost straight down, up still usable
    lookAt({-4, 1, -6}, {2, 2, 2}, {0, 0, 3}, 120.0),
};

TEST(PerspectiveCamera, CentreRayLooksAtTargetAndEdgesSpanTheFieldOfView) {
    // Width and height differ, so swapping them or leaving out the aspect ratio shows.
    const int width = 640, height = 480;
    for (const CameraDesc& d : kViews) {
        SCOPED_TRACE(testing::Message() << "fov " << d.fovDegrees << " from " << d.position.x << ","
                                        << d.position.y << "," << d.position.z);
        const PerspectiveCamera camera(d, width, height);
        // Image coordinates are continuous and start at the top left corner, so (320, 240) is the
        // exact centre and 0 and 480 are the outer edges, not pixel centres. The last argument is
        // the distance to the neighbour rays.
        const auto centre = camera.ray(width / 2.0, height / 2.0, 1.0);
        expectNear(centre.origin, d.position, 0.0);
        expectNear(centre.direction, refhost::normalized(d.lookAt - d.position), 1e-12);
        EXPECT_NEAR(refhost::length(centre.direction), 1.0, 1e-12);

        const double fov = d.fovDegrees * kPi / 180.0;
        const auto top = camera.ray(width / 2.0, 0.0, 1.0);
        const auto bottom = camera.ray(width / 2.0, height, 1.0);
        // The field of view given is the vertical one, measured from edge to edge.
        EXPECT_NEAR(angleBetween(top.direction, bottom.direction), fov, 1e-9);
        // Square pixels: the horizontal field follows from the aspect ratio.
        const auto left = camera.ray(0.0, height / 2.0, 1.0);
        const auto rightEdge = camera.ray(width, height / 2.0, 1.0);
        // For 40 degrees, tan(20) = 0.364 times 640 / 480 gives 0.485, and twice its arc tangent
        // is about 51.8 degrees across.
        EXPECT_NEAR(angleBetween(left.direction, rightEdge.direction),
                    2.0 * std::atan(std::tan(fov / 2.0) * width / height), 1e-9);
        // The top of the image is towards up, its right towards view x up.
        const Vec3 side = refhost::cross(centre.direction, d.up);
        EXPECT_GT(refhost::dot(top.direction - bottom.direction, d.up), 0.0);
        EXPECT_GT(refhost::dot(rightEdge.direction - left.direction, side), 0.0);

        // The neighbour rays are the rays through the points a step away.
        const auto r = camera.ray(100.25, 300.5, 2.0);
        expectNear(r.rightDirection, camera.ray(102.25, 300.5, 1.0).direction, 1e-15);
        expectNear(r.downDirection, camera.ray(100.25, 302.5, 1.0).direction, 1e-15);
        expectNear(r.rightOrigin, d.position, 0.0);
        expectNear(r.downOrigin, d.position, 0.0);
    }
}

TEST(PerspectiveCamera, MatrixEqualToLookAtGivesTheSameRays) {
    for (const CameraDesc& d : kViews) {
        // The camera looks down its own -z, so +z points from the target back to the position.
        const Vec3 back = refhost::normalized(d.position - d.lookAt);  // the camera's +z
        // up need not be perpendicular to the view, so this product has to be normalized. The next
        // one is unit length already, being made of two perpendicular unit vectors.
        const Vec3 x = refhost::normalized(refhost::cross(d.up, back));
        const Vec3 y = refhost::cross(back, x);
        // The same frame as given, and with its axes scaled and y leaning along z: only the
        // axes' directions across the view count.
        for (const double scale : {1.0, 3.5}) {
            for (const double lean : {0.0, 0.7}) {
                SCOPED_TRACE(testing::Message()
                             << "fov " << d.fovDegrees << " scale " << scale << " lean " << lean);
                CameraDesc m;
                m.hasMatrix = true;
                m.fovDegrees = d.fovDegrees;
                // For the first view, scale 3.5 and lean 0.7 make the y axis (0, 3.5, 2.45), which
                // must still give the image the upward direction (0, 1, 0). The z axis is never
                // unit length here, so its length must not matter either.
                const Vec3 axes[3] = {scale * x, scale * (y + lean * back), 2.0 * back};
                for (int row = 0; row < 3; ++row) {
                    for (int col = 0; col < 3; ++col) {
                        const Vec3& a = axes[col];
                        // The axes are the columns of the matrix, and the position goes into the
                        // fourth column.
                        m.matrix.m[row][col] = row == 0 ? a.x : row == 1 ? a.y : a.z;
                    }
                }
                m.matrix.m[0][3] = d.position.x;
                m.matrix.m[1][3] = d.position.y;
                m.matrix.m[2][3] = d.position.z;
                const PerspectiveCamera a(d, 320, 200), b(m, 320, 200);
                expectNear(b.position(), d.position, 0.0);
                // Takes in the corners and the centre of the 320 x 200 image as well as points
                // between them.
                for (const double px : {0.0, 77.5, 160.0, 320.0}) {
                    for (const double py : {0.0, 13.0, 100.0, 200.0}) {
                        const auto ra = a.ray(px, py, 1.0), rb = b.ray(px, py, 1.0);
                        expectNear(rb.origin, ra.origin, 0.0);
                        expectNear(rb.direction, ra.direction, 1e-12);
                        expectNear(rb.rightDirection, ra.rightDirection, 1e-12);
                        expectNear(rb.downDirection, ra.downDirection, 1e-12);
                    }
                }
            }
        }
    }
}

TEST(PerspectiveCamera, RefusesUndefinedViews) {
    // NaN makes ordered comparisons false, so a check written as fov <= 0 or fov >= 180 would let
    // it through. That is why it has cases of its own beside the plain out-of-range values.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Sets the diagonal and the x translation and leaves the other entries at their defaults. A
    // zero on the diagonal flattens that axis.
    const auto withMatrix = [](double a, double b, double c, double x) {
        CameraDesc d;
        d.hasMatrix = true;
        d.matrix.m[0][0] = a;
        d.matrix.m[1][1] = b;
        d.matrix.m[2][2] = c;
        d.matrix.m[0][3] = x;
        return d;
    };
    CameraDesc yAlongZ = withMatrix(1, 1, 1, 0);
    yAlongZ.matrix.m[2][1] = 1.0;  // y = (0, 1, 1), z = (0, 0, 1): still a volume
    // Now y is (0, 1e-13, 1), almost parallel to z. The volume is tiny but not zero, so comparing
    // the determinant with exactly 0 would accept this matrix.
    yAlongZ.matrix.m[1][1] = 1e-13;
    // The image size defaults to 64 x 48, and only the last case replaces it. The nearly parallel
    // up vector is 1e-7 off the view, while 1e-5 off is accepted at the end of the test, so the
    // camera's limit has to lie between the two.
    const struct {
        const char* name;
        CameraDesc desc;
        int width = 64, height = 48;
    } cases[] = {
        {"position at lookAt", lookAt({1, 2, 3}, {1, 2, 3}, {0, 1, 0}, 40)},
        {"up along the view", lookAt({0, 0, 5}, {0, 0, 0}, {0, 0, 2}, 40)},
        {"up against the view", lookAt({0, 0, 5}, {0, 0, 0}, {0, 0, -1}, 40)},
        {"up nearly along the view", lookAt({0, 0, 5}, {0, 0, 0}, {1e-7, 0, 1}, 40)},
        {"zero up", lookAt({0, 0, 5}, {0, 0, 0}, {0, 0, 0}, 40)},
        {"fov 0", lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 0)},
        {"fov 180", lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 180)},
        {"fov negative", lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, -30)},
        {"fov NaN", lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, nan)},
        {"position infinite", lookAt({inf, 0, 5}, {0, 0, 0}, {0, 1, 0}, 40)},
        {"lookAt NaN", lookAt({0, 0, 5}, {0, nan, 0}, {0, 1, 0}, 40)},
        {"up NaN", lookAt({0, 0, 5}, {0, 0, 0}, {nan, 1, 0}, 40)},
        {"singular matrix", withMatrix(1, 0, 1, 0)},
        {"matrix flattened but not to zero", yAlongZ},
        {"matrix NaN", withMatrix(1, 1, nan, 0)},
        {"matrix translation infinite", withMatrix(1, 1, 1, inf)},
        {"no pixels", lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 40), 0, 48},
    };
    for (const auto& c : cases) {
        try {
            // The refusal must come from the constructor, as no ray is asked for. A case that is
            // accepted records a failure and the loop goes on to the rest.
            PerspectiveCamera camera(c.desc, c.width, c.height);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const refhost::HostError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.name << ": " << message;
            // rfind from position 0 can match only at the very start, so this checks the prefix.
            EXPECT_EQ(message.rfind("camera: ", 0), 0u) << c.name << ": " << message;
        }
    }
    // Just inside the limits: a view a little off the up vector, a field of almost 180 degrees.
    EXPECT_NO_THROW(PerspectiveCamera(lookAt({0, 0, 5}, {0, 0, 0}, {1e-5, 0, 1}, 40), 64, 48));
    // The tangent of half this angle is about 1146, large but finite; at 180 degrees there is no
    // finite image plane left.
    EXPECT_NO_THROW(PerspectiveCamera(lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 179.9), 64, 48));
}

}  // namespace
