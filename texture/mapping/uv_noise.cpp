#include "texture/mapping/uv_noise.h"

void applyUvNoise(const UvNoise& settings, const KivoUtils::PerlinNoise* service,
                  const NoiseParams& params, KivoUtils::Vector* uvw) {
    if (!service) return;
    struct ServiceNoise {
        const KivoUtils::PerlinNoise* service;
        const NoiseParams& params;
        double operator()(double y, double z) const { return service->noise(params, 0.0, y, z); }
        void operator()(const double* y, const double* z, double* values) const {
            static_assert(kNoiseBatch == 4, "the service evaluates four points at once");
            constexpr double kX[kNoiseBatch] = {0.0, 0.0, 0.0, 0.0};
            service->noise4(params, kX, y, z, values);
        }
    };
    ServiceNoise noise{service, params};
    distortUV(settings, noise, uvw);
}
