// Three-dimensional gradient noise over a fixed permutation and gradient table, the noise that
// UV distortion draws its offsets from.
#pragma once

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

    // Unit gradient directions, indexed by the hash of a lattice corner.
    std::vector<Vector> gradients;
    // A permutation of 0 to 255, used with indices modulo 256.
    std::vector<int> permutation;
};

}  // namespace KivoUtils
