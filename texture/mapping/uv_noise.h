// UV noise: shifts u and v of a placed UVW by layered gradient noise, so that a texture looks
// warped; the phase moves the pattern when the noise is animated.
#pragma once

#include <cmath>

#include "host/types.h"
#include "noise/noise_params.h"
#include "noise/perlin_noise.h"

// The mapping members that the UV noise step reads.
struct UvNoise {
    int uv_noise_animate = 0;
    float uv_noise_amount = 1.0f;
    float uv_noise_levels = 1.0f;
    float un_noise_phase = 0.0f;
};

// Shifts uvw->x by the noise along the current v, then uvw->y by the noise along the new u;
// both offsets are sums over the levels divided by 25 and never negative. Afterwards a u or v
// above 1 is wrapped to its fractional part. w is not changed. noise(y, z) is one noise value
// at the point (0, y, z), and noise(y, z, values) sets values[i] to the one at (0, y[i], z[i])
// for i below kNoiseBatch: the levels of one axis are independent of each other, so a run of
// kNoiseBatch whole levels is asked for at once. The sign of a zero noise value makes no
// difference: the sums start at +0 and add each level's term, and a sum of IEEE values is -0
// only when both are, so a zero term leaves any sum as it is.
template <class NoiseAt>
void distortUV(const UvNoise& settings, NoiseAt&& noise, KivoUtils::Vector* uvw);

// The number of noise values that distortUV asks for at once.
constexpr int kNoiseBatch = 4;

// distortUV with the shared noise service's noise under params. Without a service (outside
// render begin and end) the step is skipped and uvw is left as it is.
void applyUvNoise(const UvNoise& settings, const KivoUtils::PerlinNoise* service,
                  const NoiseParams& params, KivoUtils::Vector* uvw);

// ---------------------------------------------------------------------------------------------
// Implementation

namespace uv_noise_detail {

// The noise sum turned into a coordinate offset.
constexpr float kOffsetDivisor = 25.0f;

// From the 129th level on the frequency is infinite in single precision, where the noise is 0
// and a level adds nothing; stopping there also ends the passes for a level count that
// counting down cannot reach below 1 (2^24 and above, or infinity).
constexpr int kMaxLevels = 128;

// The offset along one axis at coordinate c: whole levels weighted by the amount, then the
// fractional rest of the level count weighted by that fraction alone. Runs of kNoiseBatch whole
// levels have their values asked for together and summed in the order of the levels; with the
// same single-precision steps for the level count and the frequency, that is the same sum.
template <class NoiseAt>
float axisOffset(const UvNoise& s, NoiseAt& noise, float c, float phase) {
    float levels = s.uv_noise_levels;
    float frequency = 1.0f;
    // The frequency is a power of two from 1 to 2^127. Up to 2^126 its reciprocal is a normal
    // number, and a value divided by the frequency is the same to the bit as the value times
    // the reciprocal (the real quotient rounded once), also where a host flushes subnormal
    // results or operands to zero. The product is the shorter wait between a level's noise
    // value and the sum that the next axis waits for; the last pass, at 2^127, divides.
    float inverseFrequency = 1.0f;
    const auto overFrequency = [](float x, int level, float f, float inverse) {
        return level < kMaxLevels - 1 ? x * inverse : x / f;
    };
    float sum = 0.0f;
    int pass = 0;
    // levels >= kNoiseBatch holds exactly when the next kNoiseBatch passes are all whole ones:
    // counting down by 1 is exact below 2^24, and from there on the count stays above 1.
    while (levels >= static_cast<float>(kNoiseBatch) && pass + kNoiseBatch <= kMaxLevels) {
        double y[kNoiseBatch], z[kNoiseBatch];
        float f[kNoiseBatch], inverse[kNoiseBatch];
        for (int i = 0; i < kNoiseBatch; ++i) {
            y[i] = static_cast<double>(c * frequency);
            z[i] = static_cast<double>(phase * frequency);
            f[i] = frequency;
            inverse[i] = inverseFrequency;
            levels = levels - 1.0f;
            frequency = 2.0f * frequency;
            inverseFrequency = 0.5f * inverseFrequency;
        }
        double values[kNoiseBatch];
        noise(y, z, values);
        for (int i = 0; i < kNoiseBatch; ++i) {
            const auto n = static_cast<float>(values[i]);
            sum = sum + overFrequency(n * s.uv_noise_amount, pass + i, f[i], inverse[i]);
        }
        pass += kNoiseBatch;
    }
    for (; levels >= 1.0f && pass < kMaxLevels; ++pass) {
        const auto n = static_cast<float>(
            noise(static_cast<double>(c * frequency), static_cast<double>(phase * frequency)));
        sum = sum + overFrequency(n * s.uv_noise_amount, pass, frequency, inverseFrequency);
        levels = levels - 1.0f;
        frequency = 2.0f * frequency;
        inverseFrequency = 0.5f * inverseFrequency;
    }
    if (levels > 0.0f && pass < kMaxLevels) {
        const auto n = static_cast<float>(
            noise(static_cast<double>(c * frequency), static_cast<double>(phase * frequency)));
        sum = sum + overFrequency(levels * n, pass, frequency, inverseFrequency);
    }
    return std::fabs(sum / kOffsetDivisor);
}

inline float wrapAboveOne(float c) { return c > 1.0f ? c - std::floor(c) : c; }

}  // namespace uv_noise_detail

template <class NoiseAt>
void distortUV(const UvNoise& settings, NoiseAt&& noise, KivoUtils::Vector* uvw) {
    using namespace uv_noise_detail;
    const float phase = settings.uv_noise_animate ? settings.un_noise_phase : 0.0f;
    uvw->x = uvw->x + axisOffset(settings, noise, uvw->y, phase);
    uvw->y = uvw->y + axisOffset(settings, noise, uvw->x, phase);
    uvw->x = wrapAboveOne(uvw->x);
    uvw->y = wrapAboveOne(uvw->y);
}
