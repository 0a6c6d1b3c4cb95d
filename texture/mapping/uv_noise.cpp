#include "texture/mapping/uv_noise.h"

void applyUvNoise(const UvNoise& settings, const KivoUtils::PerlinNoise* service,
                  const NoiseParams& params, KivoUtils::Vector* uvw) {
    if (!service) return;
    const auto noise = [service, &params](const double* y, const double* z, int count,
                                          double* values) {
        // Fewer values cost less one at a time, as the processor overlaps their evaluations
        // anyway; four lanes of one evaluation take fewer instructions than four evaluations.
        if (count < kNoiseBatch) {
            for (int i = 0; i < count; ++i) values[i] = service->noise(params, 0.0, y[i], z[i]);
            return;
        }
        constexpr double kX[kNoiseBatch] = {0.0, 0.0, 0.0, 0.0};
        service->noise4(params, kX, y, z, values);
    };
    distortUV(settings, noise, uvw);
}
