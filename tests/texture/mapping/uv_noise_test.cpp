// UV noise: how many noise values each level count takes and at which points, how the levels
// are weighted, the wrap of values above 1, the phase, and the step without a noise service.
#include "texture/mapping/uv_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using KivoUtils::Vector;

// A noise that records the points it is asked for and answers a fixed value.
struct RecordingNoise {
    double value = 0.5;
    std::vector<std::pair<double, double>> calls;  // (y, z); x is always 0
    int batches = 0;                               // requests of kNoiseBatch values at once

    double operator()(double y, double z) {
        calls.emplace_back(y, z);
        return value;
    }
    void operator()(const double* y, const double* z, double* values) {
        ++batches;
        for (int i = 0; i < kNoiseBatch; ++i) values[i] = (*this)(y[i], z[i]);
    }
};

UvNoise withLevels(float levels, float amount = 1.0f) {
    UvNoise s;
    s.uv_noise_levels = levels;
    s.uv_noise_amount = amount;
    return s;
}

TEST(UvNoise, TakesTwoNoiseValuesPerWholeLevelAndTwoForAFraction) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Level counts that counting down cannot bring below 1 stop after 128 levels, where the
    // frequency would become infinite. Runs of four whole levels come as one request.
    struct Case {
        float levels;
        std::size_t count;
        int batches;
    };
    const Case cases[] = {
        {2.5f, 6, 0},  {0.5f, 2, 0},    {0.0f, 0, 0},   {1.0f, 2, 0},      {3.0f, 6, 0},
        {1.25f, 4, 0}, {-2.0f, 0, 0},   {nan, 0, 0},    {4.0f, 8, 2},      {4.5f, 10, 2},
        {9.0f, 18, 4}, {1e9f, 256, 64}, {inf, 256, 64}, {128.5f, 256, 64}, {127.5f, 256, 62},
    };
    for (const Case& c : cases) {
        RecordingNoise noise;
        Vector uvw{0.25f, 0.5f, 0.0f};
        distortUV(withLevels(c.levels), noise, &uvw);
        EXPECT_EQ(noise.calls.size(), c.count) << "levels " << c.levels;
        EXPECT_EQ(noise.batches, c.batches) << "levels " << c.levels;
    }
}

TEST(UvNoise, DoublesTheFrequencyPerLevelAndReadsTheShiftedU) {
    RecordingNoise noise;
    UvNoise s = withLevels(2.5f, 2.0f);  // the noise of 0.5 gives offsets of 0.0625
    s.uv_noise_animate = 1;
    s.un_noise_phase = 0.75f;
    Vector uvw{0.25f, 0.375f, 0.5f};
    distortUV(s, noise, &uvw);
    ASSERT_EQ(noise.calls.size(), 6u);
    // u's offset along v, then v's offset along the u it has just been given.
    const double shiftedU = 0.25 + 0.0625;
    const std::pair<double, double> expected[] = {
        {0.375, 0.75},    {0.75, 1.5},         {1.5, 3.0},
        {shiftedU, 0.75}, {shiftedU * 2, 1.5}, {shiftedU * 4, 3.0},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(noise.calls[i].first, expected[i].first) << "call " << i;
        EXPECT_EQ(noise.calls[i].second, expected[i].second) << "call " << i;
    }
    EXPECT_EQ(uvw.z, 0.5f);
}

TEST(UvNoise, ThePhaseActsOnlyWhenAnimated) {
    RecordingNoise noise;
    UvNoise s = withLevels(2.0f);
    s.un_noise_phase = 3.0f;
    Vector uvw{0.25f, 0.375f, 0.0f};
    distortUV(s, noise, &uvw);
    ASSERT_EQ(noise.calls.size(), 4u);
    for (const auto& call : noise.calls) EXPECT_EQ(call.second, 0.0);
}

TEST(UvNoise, WeightsWholeLevelsByTheAmountAndTheFractionByItselfAlone) {
    // Noise 0.5 everywhere (or -0.5: the offsets are magnitudes). Levels 2.5 with amount 2:
    // 0.5*2/1 + 0.5*2/2 + 0.5*0.5/4 = 1.5625, and 1.5625 / 25 = 0.0625 on each axis.
    for (const double value : {0.5, -0.5}) {
        RecordingNoise noise;
        noise.value = value;
        Vector uvw{0.25f, 0.125f, 0.0f};
        distortUV(withLevels(2.5f, 2.0f), noise, &uvw);
        EXPECT_EQ(uvw.x, 0.3125f) << "noise " << value;
        EXPECT_EQ(uvw.y, 0.1875f) << "noise " << value;
    }
    // Levels 0.5: one value per axis weighted by 0.5; the amount of 8 is not applied.
    RecordingNoise noise;
    Vector uvw{0.0f, 0.0f, 0.0f};
    distortUV(withLevels(0.5f, 8.0f), noise, &uvw);
    EXPECT_EQ(uvw.x, 0.25f / 25.0f);
    // Each noise value is rounded to single precision and the sum kept in single precision:
    // for 0.7 at one level and 0.3 at two, sums in double precision would round apart.
    RecordingNoise once;
    once.value = 0.7;
    Vector at{0.0f, 0.0f, 0.0f};
    distortUV(withLevels(1.0f), once, &at);
    EXPECT_EQ(at.x, static_cast<float>(0.7) / 25.0f);
    RecordingNoise twice;
    twice.value = 0.3;
    at = Vector{0.0f, 0.0f, 0.0f};
    distortUV(withLevels(2.0f), twice, &at);
    const float n = static_cast<float>(0.3);
    EXPECT_EQ(at.x, (n + n / 2.0f) / 25.0f);
}

TEST(UvNoise, WrapsValuesAboveOneEvenWithoutNoiseValues) {
    const std::pair<float, float> cases[] = {
        {1.25f, 0.25f},   {3.75f, 0.75f}, {1.0f, 1.0f},
        {0.999f, 0.999f}, {-0.5f, -0.5f}, {-2.25f, -2.25f},
    };
    for (const auto& [in, out] : cases) {
        RecordingNoise noise;
        Vector uvw{in, in, 5.0f};
        distortUV(withLevels(0.0f), noise, &uvw);
        EXPECT_EQ(uvw.x, out) << "u " << in;
        EXPECT_EQ(uvw.y, out) << "v " << in;
        EXPECT_EQ(uvw.z, 5.0f);
    }
}

TEST(UvNoise, UsesTheServiceNoiseUnderTheTextureParameters) {
    // With the defaults each axis takes one value of the service's noise at (0, c, 0).
    const KivoUtils::PerlinNoise service;
    for (const float scale : {1.0f, 0.5f}) {
        NoiseParams params;
        params.scale = scale;
        Vector uvw{0.3f, 0.45f, 0.0f};
        applyUvNoise(UvNoise{}, &service, params, &uvw);
        const float u =
            0.3f + std::fabs(static_cast<float>(service.noise(params, 0, 0.45f, 0)) / 25.0f);
        const float v =
            0.45f + std::fabs(static_cast<float>(service.noise(params, 0, u, 0)) / 25.0f);
        EXPECT_NE(u, 0.3f) << "scale " << scale;
        EXPECT_EQ(uvw.x, u) << "scale " << scale;
        EXPECT_EQ(uvw.y, v) << "scale " << scale;
    }
    // v = 0 with phase 0 lies on a lattice line of the noise: u does not move.
    Vector onLattice{0.3f, 0.0f, 0.0f};
    applyUvNoise(UvNoise{}, &service, NoiseParams{}, &onLattice);
    EXPECT_EQ(onLattice.x, 0.3f);
}

// UV noise as it was evaluated before the levels of an axis were asked for together: one noise
// value at a time, summed as it comes. The yardstick for applyUvNoise, which must give the same
// bits.
KivoUtils::Vector plainUvNoise(const UvNoise& s, const KivoUtils::PerlinNoise& service,
                               const NoiseParams& params, KivoUtils::Vector uvw) {
    const auto axis = [&](float c, float phase) {
        float levels = s.uv_noise_levels;
        float frequency = 1.0f;
        float sum = 0.0f;
        int pass = 0;
        for (; levels >= 1.0f && pass < 128; ++pass) {
            const auto n =
                static_cast<float>(service.noise(params, 0.0, static_cast<double>(c * frequency),
                                                 static_cast<double>(phase * frequency)));
            sum = sum + n * s.uv_noise_amount / frequency;
            levels = levels - 1.0f;
            frequency = 2.0f * frequency;
        }
        if (levels > 0.0f && pass < 128) {
            const auto n =
                static_cast<float>(service.noise(params, 0.0, static_cast<double>(c * frequency),
                                                 static_cast<double>(phase * frequency)));
            sum = sum + levels * n / frequency;
        }
        return std::fabs(sum / 25.0f);
    };
    const float phase = s.uv_noise_animate ? s.un_noise_phase : 0.0f;
    uvw.x = uvw.x + axis(uvw.y, phase);
    uvw.y = uvw.y + axis(uvw.x, phase);
    if (uvw.x > 1.0f) uvw.x = uvw.x - std::floor(uvw.x);
    if (uvw.y > 1.0f) uvw.y = uvw.y - std::floor(uvw.y);
    return uvw;
}

std::uint32_t bits(float value) {
    std::uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// The levels of an axis asked for together give every result of the one-at-a-time evaluation:
// level counts whole and fractional, from none to beyond the cap, amounts and phases of either
// sign, scales from a UV noise size of 0 to fine ones, and coordinates near 0 and far out.
TEST(UvNoise, LevelsAskedForTogetherGiveTheResultsOfOneAtATime) {
    const KivoUtils::PerlinNoise service;
    const float inf = std::numeric_limits<float>::infinity();
    const float levelCounts[] = {0.0f, 0.5f, 1.0f, 1.25f, 2.0f, 2.5f,   3.0f,  3.75f,  4.0f,
                                 4.5f, 5.0f, 7.0f, 8.5f,  9.0f, 12.25f, -1.0f, 130.0f, inf};
    const float amounts[] = {1.0f, 2.0f, 0.3f, -1.5f, 0.0f, 1e30f};
    const float scales[] = {1.0f, 0.5f, 3.7f, 1.0f / 0.07f, 40.0f, inf};
    std::mt19937 random(20261224);
    std::uniform_real_distribution<float> near(-2.0f, 2.0f);
    std::uniform_real_distribution<float> far(-3000.0f, 3000.0f);
    for (int i = 0; i < 200000; ++i) {
        UvNoise s;
        // Level counts beyond 12 cost 128 passes per axis: one case in 64 takes them.
        const std::size_t levelIndex = random() % std::size(levelCounts);
        s.uv_noise_levels = levelCounts[levelIndex >= 16 && i % 64 != 0 ? 4 : levelIndex];
        s.uv_noise_amount = amounts[random() % std::size(amounts)];
        s.uv_noise_animate = static_cast<int>(random() % 2);
        s.un_noise_phase = i % 4 == 0 ? 0.0f : near(random);
        NoiseParams params;
        params.scale = scales[random() % std::size(scales)];
        const bool nearby = i % 3 != 0;
        const Vector uvw{nearby ? near(random) : far(random), nearby ? near(random) : far(random),
                         0.5f};
        Vector batched = uvw;
        applyUvNoise(s, &service, params, &batched);
        const Vector expected = plainUvNoise(s, service, params, uvw);
        ASSERT_TRUE(bits(batched.x) == bits(expected.x) && bits(batched.y) == bits(expected.y))
            << std::setprecision(9) << "levels " << s.uv_noise_levels << ", amount "
            << s.uv_noise_amount << ", phase " << s.un_noise_phase << " (animated "
            << s.uv_noise_animate << "), scale " << params.scale << " at (" << uvw.x << ", "
            << uvw.y << "): (" << batched.x << ", " << batched.y << "), one at a time ("
            << expected.x << ", " << expected.y << ")";
    }
}

TEST(UvNoise, WithoutAServiceTheStepIsSkipped) {
    Vector uvw{1.25f, 0.5f, 0.0f};
    applyUvNoise(UvNoise{}, nullptr, NoiseParams{}, &uvw);
    EXPECT_EQ(uvw.x, 1.25f);
    EXPECT_EQ(uvw.y, 0.5f);
}

}  // namespace
