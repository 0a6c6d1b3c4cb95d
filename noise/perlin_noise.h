// Three-dimensional gradient noise over a fixed permutation and gradient table, the noise that
// UV distortion draws its offsets from.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "host/types.h"
#include "noise/noise_params.h"

namespace KivoUtils {

class PerlinNoise {
public:
    // Fills the 256 permutation entries and the 256 gradient rows; they never change afterwards.
    PerlinNoise();

    // Signed gradient noise at (x, y, z) times params.scale (the only field read), unscaled
    // result of magnitude below 1; 0 at every lattice point, period 256 along each axis after
    // scaling. A point whose scaled coordinates are not all finite and below 2^31 in magnitude
    // (an infinite scale, a NaN, a huge coordinate) has the value 0. Safe on many threads at once.
    double noise(const NoiseParams& params, double x, double y, double z) const;

    // The noise at four points at once: values[i] is noise(params, x[i], y[i], z[i]) to the
    // bit, each point evaluated in a lane of its own by the same operations. For callers that
    // need several independent values, such as the levels of UV noise along one axis.
    void noise4(const NoiseParams& params, const double x[4], const double y[4], const double z[4],
                double values[4]) const;

    // The noise on the plane x = 0, where UV noise takes all its values: noise(params, 0.0, y, z)
    // to the bit where that is not zero, and a zero of either sign where it is. At x = 0 the
    // fade weight along x is 0, so the four corners at x = 1 enter noise() multiplied by 0 and
    // can decide nothing but the sign of a zero result; they are left out, and so is the x
    // component of each remaining corner's dot product, a product with 0 as well.
    double noiseAtZeroX(const NoiseParams& params, double y, double z) const;

    // noiseAtZeroX at four points: values[i] is noiseAtZeroX(params, y[i], z[i]) to the bit,
    // each point in a lane of its own.
    void noiseAtZeroX4(const NoiseParams& params, const double y[4], const double z[4],
                       double values[4]) const;

    // The noise on the line x = z = 0, where UV noise without a phase takes its values:
    // noise(params, 0.0, y, 0.0) to the bit where that is not zero, and a zero of either sign
    // where it is. There the fade weight along z is 0 as well, so that of noiseAtZeroX's four
    // corners only the two at z = 0 count, and of their dot products only the y component.
    // Inline and in scalar arithmetic, as UV noise asks for it once per level and axis.
    double noiseOnYAxis(const NoiseParams& params, double y) const {
        // The point's x and z are 0 times the scale, which is not finite for a scale that is
        // not, and noise() turns such points away as it does a y beyond the bound (or NaN).
        const float scale = params.scale;
        const float c = static_cast<float>(y) * scale;
        constexpr float kLimit = 2147483648.0f;
        if (!(std::fabs(0.0f * scale) < kLimit && std::fabs(c) < kLimit)) return 0.0;
        // noise()'s cell rule for one coordinate, without a branch on its sign: the truncation,
        // less 1 where c <= -1e-9f unless c is an integer above -2^24.
        const int toward0 = static_cast<int>(c);
        const bool integral = (c == static_cast<float>(toward0)) & (c > -16777216.0f);
        const int iy = toward0 - static_cast<int>((c <= -1e-9f) & !integral);
        const float fy0 = c - static_cast<float>(iy);
        const float fy1 = c - static_cast<float>(iy + 1);
        // z = 0 lies in cell 0; the corners (0, Y0, 0) and (0, Y1, 0), lattice coordinates and
        // sums taken modulo 256 by their low 8 bits. Each coordinate is wrapped before the sum,
        // as noise() wraps it: the cell of a coordinate near 2^31 plus a permutation entry would
        // not fit in an int.
        const int pz0 = permutation[0];
        const auto wrap = [](int i) { return static_cast<int>(static_cast<unsigned>(i) & 255u); };
        const int y0 = wrap(iy), y1 = wrap(iy + 1);
        const float n0 = gradients[static_cast<std::size_t>(permutation[wrap(y0 + pz0)])].y * fy0;
        const float n1 = gradients[static_cast<std::size_t>(permutation[wrap(y1 + pz0)])].y * fy1;
        // fade(t) = t * t * t * (t * (t * 6 - 15) + 10) and lerp(t, a, b) = a + (b - a) * t, in
        // double precision and in noise()'s order.
        const double t = fy0;
        const double v = (t * t * t) * (t * (t * 6.0 - 15.0) + 10.0);
        const double a = n0, b = n1;
        return a + (b - a) * v;
    }

    // Unit gradient directions, indexed by the hash of a lattice corner.
    std::vector<Vector> gradients;
    // A permutation of 0 to 255, used with indices modulo 256.
    std::vector<int> permutation;
};

}  // namespace KivoUtils
