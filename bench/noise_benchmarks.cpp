// P3: PerlinNoise::noise against stb_perlin_noise3 at the same points, both called out of line.
// The points are a million random ones, each asked once per pass: a small set cycled over and
// over would let the branch predictor learn the points' cells and signs, which favours code that
// branches on them (stb's floors) over code that does not.
#include <benchmark/benchmark.h>
#include <stb_perlin.h>

#include <cstdint>
#include <vector>

#include "bench/suite.h"
#include "noise/noise_params.h"
#include "noise/perlin_noise.h"

namespace bench {
namespace {

constexpr int kBatch = 64;
constexpr std::size_t kPointCount = 1000000;
constexpr double kSpread = 200.0;  // points in [-100, 100) along each axis

struct Point {
    double x, y, z;
};

std::vector<Point> points() {
    std::vector<Point> result;
    result.reserve(kPointCount);
    std::uint64_t s = 0x2545F4914F6CDD1Dull;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s >> 11) * 0x1.0p-53 * kSpread - kSpread / 2.0;
    };
    for (std::size_t i = 0; i < kPointCount; ++i) {
        const double x = next(), y = next(), z = next();
        result.push_back(Point{x, y, z});
    }
    return result;
}

const std::vector<Point>& shared() {
    static const std::vector<Point> p = points();
    return p;
}

void perlin(benchmark::State& s) {
    static const KivoUtils::PerlinNoise noise;
    const NoiseParams params;  // scale 1
    const std::vector<Point>& p = shared();
    std::size_t k = 0;
    for (auto _ : s) {
        for (int b = 0; b < kBatch; ++b) {
            benchmark::DoNotOptimize(noise.noise(params, p[k].x, p[k].y, p[k].z));
            if (++k == p.size()) k = 0;
        }
    }
    s.SetItemsProcessed(s.iterations() * kBatch);
}

void stbPerlin(benchmark::State& s) {
    const std::vector<Point>& p = shared();
    std::size_t k = 0;
    for (auto _ : s) {
        for (int b = 0; b < kBatch; ++b) {
            benchmark::DoNotOptimize(stb_perlin_noise3(static_cast<float>(p[k].x),
                                                       static_cast<float>(p[k].y),
                                                       static_cast<float>(p[k].z), 0, 0, 0));
            if (++k == p.size()) k = 0;
        }
    }
    s.SetItemsProcessed(s.iterations() * kBatch);
}

}  // namespace

void registerNoiseBenchmarks() {
    benchmark::RegisterBenchmark("P3/perlin", perlin)->UseRealTime();
    benchmark::RegisterBenchmark("P3/stb_perlin", stbPerlin)->UseRealTime();
}

}  // namespace bench
