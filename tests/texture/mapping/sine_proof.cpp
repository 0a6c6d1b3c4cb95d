// The sweep that shows the tile hash's own sines agree with the platform's (glibc's) wherever the
// hash reads them: integerSine on every argument that the hash can reach and on a dense sweep of
// its range, and roundedSine on a dense sweep of the seed's angles and on the angles whose sine
// lies nearest to a step of the seed's floor. Counts the arguments that differ in any bit and in
// the bits that the hash reads; exits with 1 when one of the latter differs.
//
// Linux only, as it compares with glibc's sin and cos; takes a few minutes on all cores:
//   cmake --build build/linux --target sine_proof
//   build/linux/bin/sine_proof [threads [integer | seed]]
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "texture/mapping/integer_sine.h"

namespace {

std::uint64_t bitsOf(double value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// integerSine as it is with the platform's sine and cosine of the reduced argument.
double platformIntegerSine(std::int64_t q) {
    if (q == 0) return 0.0;
    const integer_sine_detail::IntegerRemainder r = integer_sine_detail::reduceInteger(q);
    if (r.high == 0.0) return 0.0;
    const double rh = r.high, rl = r.low;
    double s;
    switch (r.quadrant) {
        case 0:
            s = std::sin(rh) + rl * std::cos(rh);
            break;
        case 1:
            s = std::cos(rh) - rl * std::sin(rh);
            break;
        case 2:
            s = -(std::sin(rh) + rl * std::cos(rh));
            break;
        default:
            s = -(std::cos(rh) - rl * std::sin(rh));
            break;
    }
    return q < 0 ? -s : s;
}

// Set when an argument differs in the bits that the hash reads.
std::atomic<bool> failed{false};

struct Counts {
    std::atomic<std::uint64_t> arguments{0}, anyBit{0}, readBits{0};
};

// Runs body(i, counts) for i in [0, total) on threads workers, in chunks.
void sweep(const char* name, std::uint64_t total, int threads,
           const std::function<void(std::uint64_t, std::uint64_t&, std::uint64_t&, std::uint64_t&)>&
               body) {
    Counts counts;
    std::atomic<std::uint64_t> next{0};
    constexpr std::uint64_t kChunk = 1 << 16;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            std::uint64_t arguments = 0, anyBit = 0, readBits = 0;
            for (;;) {
                const std::uint64_t begin = next.fetch_add(kChunk);
                if (begin >= total) break;
                const std::uint64_t end = begin + kChunk < total ? begin + kChunk : total;
                for (std::uint64_t i = begin; i < end; ++i) body(i, arguments, anyBit, readBits);
            }
            counts.arguments += arguments;
            counts.anyBit += anyBit;
            counts.readBits += readBits;
        });
    }
    for (std::thread& w : workers) w.join();
    std::printf("%-58s %14" PRIu64 " arguments, %8" PRIu64 " differ in any bit, %4" PRIu64
                " in the bits read\n",
                name, counts.arguments.load(), counts.anyBit.load(), counts.readBits.load());
    std::fflush(stdout);
    if (counts.readBits.load() != 0) failed = true;
}

std::uint64_t mix(std::uint64_t x) {  // splitmix64's finaliser
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One argument of integerSine: all 64 bits, and the upper 32 that the hash reads (through
// integerSineHighWord, whose fast path is unchanged and which falls back on integerSine).
void compareIntegerSine(std::int64_t q, std::uint64_t& arguments, std::uint64_t& anyBit,
                        std::uint64_t& readBits) {
    const std::uint64_t platform = bitsOf(platformIntegerSine(q));
    ++arguments;
    if (bitsOf(integerSine(q)) != platform) ++anyBit;
    if (integerSineHighWord(q) != static_cast<std::uint32_t>(platform >> 32)) ++readBits;
}

// The seed's constants of texture/mapping/placement.cpp.
constexpr double kHashFrequency = 713.1415522098541;
constexpr double kHashScale = 16777215.0;

// One angle of the seed: all bits of the sine, and the low 24 bits of floor(sin * kHashScale).
void compareSeedSine(double a, std::uint64_t& arguments, std::uint64_t& anyBit,
                     std::uint64_t& readBits) {
    const double own = roundedSine(a);
    const double platform = std::sin(a);
    ++arguments;
    if (bitsOf(own) != bitsOf(platform)) ++anyBit;
    const auto floorBits = [](double s) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(s * kHashScale))) &
               0xFFFFFFu;
    };
    if (floorBits(own) != floorBits(platform)) {
        if (++readBits <= 2)
            std::printf("  at %a: %a against the platform's %a\n", a, own, platform);
    }
}

void runIntegerSweeps(int threads);
void runSeedSweeps(int threads);

}  // namespace

// sine_proof [threads [integer | seed]]: all sweeps, or those of one of the two sines.
int main(int argc, char** argv) {
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    if (argc > 1) threads = std::atoi(argv[1]);
    if (threads < 1) threads = 1;
    const bool integerPart = argc <= 2 || std::strcmp(argv[2], "seed") != 0;
    const bool seedPart = argc <= 2 || std::strcmp(argv[2], "integer") != 0;
    std::printf("%d threads\n", threads);
    if (integerPart) runIntegerSweeps(threads);
    if (seedPart) runSeedSweeps(threads);
    return failed ? 1 : 0;
}

namespace {

void runIntegerSweeps(int threads) {
    // The hash's whole domain of integerSine: the seed has 24 bits and each of the three steps
    // is a function of the state before it, so every argument it can reach is one of these.
    sweep("integerSine, every argument of the tile hash", std::uint64_t{1} << 24, threads,
          [](std::uint64_t seed, std::uint64_t& n, std::uint64_t& any, std::uint64_t& read) {
              std::uint64_t state = seed;
              for (int step = 0; step < 3; ++step) {
                  const std::uint64_t x = 0x5DEECE66Dull * state + 11;
                  const std::int64_t q = static_cast<std::int64_t>(x) >> 16;
                  compareIntegerSine(q, n, any, read);
                  const std::uint64_t high = bitsOf(platformIntegerSine(q)) >> 32;
                  state = (x + high) & ((std::uint64_t{1} << 48) - 1);
              }
          });

    // A dense sweep of the range, |q| <= 2^47, each argument jittered within its 2^17 step.
    sweep("integerSine, |q| <= 2^47 in steps of 2^17", std::uint64_t{1} << 31, threads,
          [](std::uint64_t i, std::uint64_t& n, std::uint64_t& any, std::uint64_t& read) {
              const auto q =
                  static_cast<std::int64_t>((i << 17) | (mix(i) >> 47)) - (std::int64_t{1} << 47);
              compareIntegerSine(q, n, any, read);
          });

    // Integers nearest to multiples of pi/2 (numerators of the continued fraction's
    // convergents and intermediate fractions of pi/2, found by walking multiples k pi/2 with the
    // remainder kept in long double), and their neighbours.
    {
        std::vector<std::int64_t> nearMultiples;
        const long double halfPi = 1.570796326794896619231321691639751442L;
        long double best = 1.0L;
        for (std::int64_t k = 1; k < (std::int64_t{1} << 26); ++k) {
            const long double x = static_cast<long double>(k) * halfPi;
            const long double r = std::fabs(x - std::nearbyint(x));
            if (r < best * 4.0L) {
                if (r < best) best = r;
                nearMultiples.push_back(static_cast<std::int64_t>(std::nearbyint(x)));
            }
        }
        sweep("integerSine, integers near multiples of pi/2 +- 2^12",
              static_cast<std::uint64_t>(nearMultiples.size()) << 13, threads,
              [&](std::uint64_t i, std::uint64_t& n, std::uint64_t& any, std::uint64_t& read) {
                  const std::int64_t q =
                      nearMultiples[i >> 13] + static_cast<std::int64_t>(i & 0x1FFFu) - 0x1000;
                  compareIntegerSine(q, n, any, read);
                  compareIntegerSine(-q, n, any, read);
              });
    }
}

void runSeedSweeps(int threads) {
    // The seed's angles d * kHashFrequency, d in [0, 1): a dense sweep, d jittered within
    // each step of 2^-31.
    sweep("roundedSine, seed angles, d in steps of 2^-31", std::uint64_t{1} << 31, threads,
          [](std::uint64_t i, std::uint64_t& n, std::uint64_t& any, std::uint64_t& read) {
              const double d =
                  (static_cast<double>(i) + static_cast<double>(mix(i) >> 11) * 0x1p-53) * 0x1p-31;
              compareSeedSine(d * kHashFrequency, n, any, read);
          });

    // The angles where the seed takes roundedSine: sin(a) * kHashScale near an integer m. For
    // random m and turn, the angle of asin(m / kHashScale) on either side of the turn, and the
    // eight doubles d on each side of it.
    sweep("roundedSine, seed angles where sin * 2^24-1 is near an integer", std::uint64_t{1} << 27,
          threads, [](std::uint64_t i, std::uint64_t& n, std::uint64_t& any, std::uint64_t& read) {
              const std::uint64_t h = mix(i ^ 0x5EEDull);
              const auto m =
                  static_cast<double>(static_cast<std::int64_t>(h % 33554431u) - 16777215);
              const auto turn = static_cast<double>((h >> 26) % 114u);
              const double base = std::asin(m / kHashScale);
              const double angle = (h >> 40) & 1u ? 3.141592653589793 - base : base;
              const double a = angle + turn * 6.283185307179586;
              double d = a / kHashFrequency;
              if (!(d >= 0.0 && d < 1.0)) return;
              for (int k = 0; k < 8; ++k) d = std::nextafter(d, 0.0);
              for (int k = 0; k < 17; ++k, d = std::nextafter(d, 1.0)) {
                  if (d >= 0.0 && d < 1.0) compareSeedSine(d * kHashFrequency, n, any, read);
              }
          });

    // Angles near multiples of pi/2 in the seed's range, where the reduction cancels most.
    sweep("roundedSine, seed angles within 2^20 doubles of k pi/2", 455u << 21, threads,
          [](std::uint64_t i, std::uint64_t& n, std::uint64_t& any, std::uint64_t& read) {
              const double centre = static_cast<double>(i >> 21) * 1.5707963267948966;
              const std::uint64_t bits =
                  bitsOf(centre) + (i & 0x1FFFFFu) - (std::uint64_t{1} << 20);
              double a;
              std::memcpy(&a, &bits, sizeof a);
              if (centre == 0.0) a = static_cast<double>(i & 0x1FFFFFu) * 0x1p-1000;
              if (a >= 0.0 && a < kHashFrequency) compareSeedSine(a, n, any, read);
          });
}

}  // namespace
