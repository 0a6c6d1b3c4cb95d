/*
 * Checks a camera description and reduces it to a position, three orthonormal axes and the size of
 * a pixel, from which rays are then made. A matrix and a look-at description take different checks
 * but end in the same frame function. Problems leave the constructor as a HostError through
 * refuse, and making a ray afterwards only reads the fields.
 */
#include "render/geometry/camera.h"

#include <cmath>
#include <string>

#include "render/engine/host_error.h"

namespace refhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

[[noreturn]] void refuse(const std::string& problem) { throw HostError("camera: " + problem); }

// The camera's frame from a view direction and an up vector, both of any non-zero length.
void frame(const Vec3& view, const Vec3& up, Vec3* forward, Vec3* right, Vec3* trueUp) {
    *forward = normalized(view);
    const Vec3 side = cross(*forward, normalized(up));
    // Both vectors have length 1 here, so the length of side is the sine. The negated comparison
    // also refuses a NaN, which a plain "less than" would let through.
    if (!(length(side) >= kMinUpSine)) {
        refuse("the up vector runs along the view direction (the sine of their angle is below " +
               std::to_string(kMinUpSine) + ")");
    }
    *right = normalized(side);
    *trueUp = cross(*right, *forward);
}

}  // namespace

PerspectiveCamera::PerspectiveCamera(const CameraDesc& desc, int width, int height) {
    if (width < 1 || height < 1) {
        refuse("the image is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels");
    }
    if (!std::isfinite(desc.fovDegrees) || !(desc.fovDegrees > 0.0 && desc.fovDegrees < 180.0)) {
        refuse("the field of view is " + std::to_string(desc.fovDegrees) +
               " degrees, not between 0 and 180");
    }
    if (desc.hasMatrix) {
        const auto& m = desc.matrix.m;
        for (const auto& row : m) {
            for (double e : row) {
                if (!std::isfinite(e)) refuse("the matrix has a number that is not finite");
            }
        }
        const Vec3 x{m[0][0], m[1][0], m[2][0]}, y{m[0][1], m[1][1], m[2][1]},
            z{m[0][2], m[1][2], m[2][2]};
        const double volume = length(x) * length(y) * length(z);
        // The determinant relative to the axes' lengths: the sine-like measure of how flat the
        // axes are, whatever the matrix's scale. The products may overflow to infinity.
        if (!std::isfinite(volume) || !(std::fabs(desc.matrix.determinant()) > 1e-12 * volume)) {
            refuse("the matrix is singular");
        }
        position_ = {m[0][3], m[1][3], m[2][3]};
        frame(-1.0 * z, y, &forward_, &right_, &up_);
    } else {
        if (!finite(desc.position) || !finite(desc.lookAt) || !finite(desc.up)) {
            refuse("position, lookAt or up has a number that is not finite");
        }
        const Vec3 view = desc.lookAt - desc.position;
        // The least distance grows with the coordinates: for points 1000 from the origin it is
        // 1e-9, near the origin 1e-12.
        const double scale = std::fmax(1.0, std::fmax(length(desc.position), length(desc.lookAt)));
        if (!(length(view) > 1e-12 * scale)) refuse("lookAt is at the camera's position");
        if (!(length(desc.up) > 0.0)) refuse("the up vector is zero");
        position_ = desc.position;
        frame(view, desc.up, &forward_, &right_, &up_);
    }
    halfWidth_ = 0.5 * width;
    halfHeight_ = 0.5 * height;
    // The image plane at distance 1 is 2 * tan(fov / 2) high: at 90 degrees and 100 rows a pixel
    // measures 2 / 100 = 0.02.
    pixelSize_ = 2.0 * std::tan(0.5 * desc.fovDegrees * kPi / 180.0) / height;
}

Vec3 PerspectiveCamera::direction(double x, double y) const {
    const double a = (x - halfWidth_) * pixelSize_;
    const double b = (halfHeight_ - y) * pixelSize_;  // image y runs down, the camera's up
    return normalized(forward_ + a * right_ + b * up_);
}

RayDifferential PerspectiveCamera::ray(double x, double y, double step) const {
    RayDifferential r;
    r.origin = r.rightOrigin = r.downOrigin = position_;
    r.direction = direction(x, y);
    // The neighbours are normalised on their own, so their difference from direction is not
    // exactly one pixel step on the image plane.
    r.rightDirection = direction(x + step, y);
    r.downDirection = direction(x, y + step);
    return r;
}

}  // namespace refhost
