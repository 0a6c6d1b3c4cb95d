// The pinhole camera of 3D scenes: turns a point of the image into a ray, with the rays through
// its neighbours a step to the right and below it, from which a hit's footprint is found.
#pragma once

#include "render/geometry/transform.h"

namespace refhost {

// A camera as a scene file gives it.
struct CameraDesc {
    bool hasMatrix = false;  // true: matrix places the camera, else position/lookAt/up
    Vec3 position{0, 0, 5}, lookAt{0, 0, 0}, up{0, 1, 0};
    // Camera to world; the camera looks down its -z, y up. Only its translation and the
    // directions of its z and y axes count (see PerspectiveCamera).
    Transform matrix;
    double fovDegrees = 40.0;  // vertical field of view
};

// A camera ray and the rays through the points `step` pixels to its right and below it.
struct RayDifferential {
    Vec3 origin, direction;            // direction of length 1
    Vec3 rightOrigin, rightDirection;  // the neighbour ray to the right (length 1)
    Vec3 downOrigin, downDirection;    // the neighbour ray below
};

// An up vector whose angle to the view direction has a sine below this leaves the camera's
// roll undefined (or swinging with the last digits of the scene's numbers): the view is refused.
constexpr double kMinUpSine = 1e-6;

// Square pixels; the vertical field of view spans the image height. All rays start at the
// camera's position.
class PerspectiveCamera {
public:
    // Throws HostError with a one-line message (no file name: the caller adds it) when the view
    // is undefined: lookAt at the position, a zero up or one whose sine to the view direction
    // is below kMinUpSine, a field of view outside (0, 180) degrees, a matrix that is singular
    // (its axes' volume below 1e-12 of the product of their lengths) or not finite, any
    // non-finite number, an image size below 1 pixel.
    // A matrix is made orthonormal: the view runs exactly down its -z axis, up is the part of
    // its y axis across the view, and right is view x up; its scale, shear and mirroring do
    // not bend or flip the image.
    PerspectiveCamera(const CameraDesc& desc, int width, int height);

    // Image point (x, y) in pixels, (0, 0) the top-left corner of the image, y down: the ray
    // through it and through (x + step, y) and (x, y + step).
    RayDifferential ray(double x, double y, double step) const;
    Vec3 position() const { return position_; }

private:
    // Unit direction through image point (x, y).
    Vec3 direction(double x, double y) const;

    Vec3 position_;
    Vec3 forward_, right_, up_;  // orthonormal, right = forward x up
    double halfWidth_ = 0.0, halfHeight_ = 0.0;
    double pixelSize_ = 0.0;  // a pixel's side on the image plane at distance 1
};

}  // namespace refhost
