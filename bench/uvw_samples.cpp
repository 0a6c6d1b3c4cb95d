/*
 * Fills a square grid of texture query points row by row, one step serving as spacing and
 * footprint.
 */
#include "bench/uvw_samples.h"

namespace bench {

std::vector<UvwSample> raster(int n, float extent) {
    std::vector<UvwSample> samples;
    // Widened before multiplying, so the product is not computed in int.
    samples.reserve(static_cast<std::size_t>(n) * n);
    const float step = extent / static_cast<float>(n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // With n 256 and extent 3, u runs from about 0.0059 to 2.9941.
            const float u = (static_cast<float>(x) + 0.5f) * step;
            const float v = (static_cast<float>(y) + 0.5f) * step;
            samples.push_back(
                UvwSample{KivoUtils::Vector{u, v, 0.0f}, KivoUtils::Vector{step, step, 0.0f}});
        }
    }
    return samples;
}

}  // namespace bench
