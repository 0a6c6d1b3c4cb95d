/*
 * Computes UVs and their Jacobians for a flat and a polar layout. The planar one folds its
 * parameters into an affine map at construction, while the polar one evaluates its formula per
 * call. In both, derivative must match map, since the footprint is derived from it.
 */
#include "render/geometry/uvw_mapping.h"

#include <cmath>

#include "render/geometry/pair_store.h"

namespace refhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

PlanarMapping::PlanarMapping(const double repeat[2], const double offset[2],
                             double rotationDegrees) {
    const double a = rotationDegrees * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    linear[0][0] = c * repeat[0];
    linear[0][1] = -s * repeat[1];
    linear[1][0] = s * repeat[0];
    linear[1][1] = c * repeat[1];
    for (int i = 0; i < 2; ++i) {
        // Pins the centre to 0.5 + offset: with repeat 2, no rotation and no offset this is -0.5,
        // so x from 0 to 1 gives u from -0.5 to 1.5.
        translation[i] = 0.5 + offset[i] - (linear[i][0] * 0.5 + linear[i][1] * 0.5);
    }
}

void PlanarMapping::map(double x, double y, double uv[2]) const {
    storePair(uv, linear[0][0] * x + linear[0][1] * y + translation[0],
              linear[1][0] * x + linear[1][1] * y + translation[1]);
}

void PlanarMapping::derivative(double, double, double jacobian[2][2]) const {
    for (int i = 0; i < 2; ++i) storePair(jacobian[i], linear[i][0], linear[i][1]);
}

PolarMapping::PolarMapping(const double repeat[2], const double offset[2], double rotationDegrees)
    : repeat{repeat[0], repeat[1]}, offset{offset[0], offset[1]}, turn(rotationDegrees / 360.0) {}

void PolarMapping::map(double x, double y, double uv[2]) const {
    const double px = x - 0.5, py = y - 0.5;
    const double r = std::sqrt(px * px + py * py);
    storePair(uv, repeat[0] * (std::atan2(py, px) / (2.0 * kPi) + 0.5 + turn) + offset[0],
              repeat[1] * 2.0 * r + offset[1]);
}

void PolarMapping::derivative(double x, double y, double jacobian[2][2]) const {
    const double px = x - 0.5, py = y - 0.5;
    const double r2 = px * px + py * py;
    // Compares the squared distance, so the limit is 1e-12 from the centre; the divisions by r2
    // and r below need it.
    if (r2 < 1e-24) {
        // The centre has no direction; its footprint is left to its neighbours.
        storePair(jacobian[0], 0.0, 0.0);
        storePair(jacobian[1], 0.0, 0.0);
        return;
    }
    const double r = std::sqrt(r2);
    const double k = repeat[0] / (2.0 * kPi * r2);
    // The angle's slope grows as 1/r towards the centre, and the jump of u at the left seam does
    // not show in it.
    storePair(jacobian[0], -py * k, px * k);
    storePair(jacobian[1], repeat[1] * 2.0 * px / r, repeat[1] * 2.0 * py / r);
}

}  // namespace refhost
