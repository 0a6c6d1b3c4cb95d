// The plain arithmetic that the thread-scaling benchmarks set the plug-in and the reference host
// against: the machine's own scaling, without memory traffic or anything shared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// Items per batch of the arithmetic, as many as a batch of queries has.
constexpr int kArithmeticBatch = 64;

// Four independent chains of integer and float operations. Independent chains keep the core's
// execution units about as busy as the plug-in's queries keep them, so that the machine's own
// scaling (the clock with more cores busy, execution units shared with other work) shows in it
// as it does in the plug-in; a single dependent chain would leave them idle and scale
// regardless.
class ArithmeticChains {
public:
    explicit ArithmeticChains(int threadIndex) {
        for (int c = 0; c < kChains; ++c) {
            x[c] = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(c + 1) +
                   static_cast<std::uint64_t>(threadIndex);
            f[c] = static_cast<float>(c + 1);
        }
    }
    // kArithmeticBatch items, then the results kept from the optimiser.
    void batch() {
        for (int b = 0; b < kArithmeticBatch; ++b) {
            for (int c = 0; c < kChains; ++c) {
                x[c] ^= x[c] << 13;
                x[c] ^= x[c] >> 7;
                x[c] ^= x[c] << 17;
                f[c] = f[c] * 0.999f + static_cast<float>(x[c] & 0xFFu);
            }
        }
        for (int c = 0; c < kChains; ++c) {
            benchmark::DoNotOptimize(x[c]);
            benchmark::DoNotOptimize(f[c]);
        }
    }

private:
    static constexpr int kChains = 4;
    std::uint64_t x[kChains];
    float f[kChains];
};

}  // namespace bench
