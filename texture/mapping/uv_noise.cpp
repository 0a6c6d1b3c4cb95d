#include "texture/mapping/uv_noise.h"

void applyUvNoise(const UvNoise& settings, const KivoUtils::PerlinNoise* service,
                  const NoiseParams& params, KivoUtils::Vector* uvw) {
    if (!service) return;
    const auto noise = [service, &params](const double* y, const double* z, int count,
                                          double* values) {
        if (count == 1) {
            values[0] = service->noise(params, 0.0, y[0], z[0]);
            return;
        }
        // Four points at once; lanes beyond count repeat the first point.
        constexpr double kX[kNoiseBatch] = {0.0, 0.0, 0.0, 0.0};
        double ys[kNoiseBatch], zs[kNoiseBatch];
        for (int i = 0; i < kNoiseBatch; ++i) {
            ys[i] = y[i < count ? i : 0];
            zs[i] = z[i < count ? i : 0];
        }
        service->noise4(params, kX, ys, zs, values);
    };
    distortUV(settings, noise, uvw);
}
