// The parameter block that a mapped texture passes to every noise evaluation.
#pragma once

#include <cstdint>

// Ten 32-bit fields; only scale, the factor applied to noise coordinates, is read.
struct NoiseParams {
    float amplitude = 1.0f;
    float frequency = 1.0f;
    float lacunarity = 2.0f;
    float scale = 1.0f;
    float gain = 1.0f;
    std::int32_t octaves = 3;
    std::int32_t kind = 1;
    float low = 1.0f;
    float high = 1.0f;
    std::int32_t reserved = 0;
};
static_assert(sizeof(NoiseParams) == 40, "NoiseParams is ten 32-bit fields");
