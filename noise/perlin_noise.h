// Three-dimensional gradient noise over a fixed permutation and gradient table.
#pragma once

#include <vector>

#include "host/types.h"
#include "noise/noise_params.h"

namespace KivoUtils {

class PerlinNoise {
public:
    // Fills the 256 permutation entries and the 256 gradient rows.
    PerlinNoise();

    // Signed noise at (x, y, z) scaled by params.scale; 0 at every lattice point, period 256.
    // Thread-safe: reads only the constant tables.
    double noise(const NoiseParams& params, double x, double y, double z) const;

    std::vector<Vector> gradients;
    std::vector<int> permutation;
};

}  // namespace KivoUtils
