#include "texture/mapping/uv_noise.h"

namespace {

// The service's noise on the plane x = 0.
struct PlaneNoise {
    const KivoUtils::PerlinNoise* service;
    const NoiseParams& params;
    double operator()(double y, double z) const { return service->noiseAtZeroX(params, y, z); }
    void operator()(const double* y, const double* z, double* values) const {
        static_assert(kNoiseBatch == 4, "the service evaluates four points at once");
        service->noiseAtZeroX4(params, y, z, values);
    }
};

// The service's noise on the line x = z = 0, for a phase of 0, which makes every level's z
// a zero. A value there costs so little that four at once in lanes gain nothing over four
// evaluations one after another, which the processor overlaps.
struct AxisNoise {
    const KivoUtils::PerlinNoise* service;
    const NoiseParams& params;
    double operator()(double y, double) const { return service->noiseOnYAxis(params, y); }
    void operator()(const double* y, const double*, double* values) const {
        for (int i = 0; i < kNoiseBatch; ++i) values[i] = service->noiseOnYAxis(params, y[i]);
    }
};

}  // namespace

void applyUvNoise(const UvNoise& settings, const KivoUtils::PerlinNoise* service,
                  const NoiseParams& params, KivoUtils::Vector* uvw) {
    if (!service) return;
    // distortUV's z is the phase times a finite frequency: a zero for either zero phase.
    const bool still = !settings.uv_noise_animate || settings.un_noise_phase == 0.0f;
    if (still) {
        distortUV(settings, AxisNoise{service, params}, uvw);
    } else {
        distortUV(settings, PlaneNoise{service, params}, uvw);
    }
}
