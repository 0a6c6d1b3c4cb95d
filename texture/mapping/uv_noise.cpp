#include "texture/mapping/uv_noise.h"

void applyUvNoise(const UvNoise& settings, const KivoUtils::PerlinNoise* service,
                  const NoiseParams& params, KivoUtils::Vector* uvw) {
    if (!service) return;
    distortUV(
        settings,
        [service, &params](double y, double z) { return service->noise(params, 0.0, y, z); }, uvw);
}
