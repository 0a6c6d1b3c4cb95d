// The sine of a phase held in fixed point, in integer arithmetic from a table: the tile hash of
// placement takes four sines one after another for every tile, and this way each is a short
// chain of integer products where a reduction in doubles and a polynomial take about twice as
// long. Every platform computes the same values. Inline, so that the chain stays in registers
// within the hash.
#pragma once

#include <cstddef>
#include <cstdint>

// The upper words of 64-bit products, for arithmetic on phases in fixed point.
// The product of two unsigned 64-bit words divided by 2^64, rounded down.
constexpr std::uint64_t productHigh(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using Word128 = unsigned __int128;
    return static_cast<std::uint64_t>((static_cast<Word128>(a) * b) >> 64);
#else
    // From 32-bit halves, where the target has no 128-bit product (the 32-bit build).
    constexpr std::uint64_t kLow = 0xFFFFFFFFu;
    const std::uint64_t a0 = a & kLow, a1 = a >> 32, b0 = b & kLow, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & kLow) + (p10 & kLow);
    return p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
#endif
}

// The same for signed words: the unsigned product's upper word, less each operand where the
// other is negative (modulo 2^64).
constexpr std::int64_t productHigh(std::int64_t a, std::int64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using Word128 = __int128;
    return static_cast<std::int64_t>((static_cast<Word128>(a) * b) >> 64);
#else
    const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
    std::uint64_t high = productHigh(ua, ub);
    if (a < 0) high -= ub;
    if (b < 0) high -= ua;
    return static_cast<std::int64_t>(high);
#endif
}

namespace turn_sine_detail {

// A table point a = 2 pi i / 1024 with the sine S and the cosine C there, in the terms of
// sin(a + d) = S + C d - S d^2 / 2 - C d^3 / 6 + ...: S * 2^62, C * 2 pi * 2^52,
// S * 2 pi^2 * 2^42 and C * (4/3) pi^3 * 2^32, each one 64-bit product with its constant
// (within a unit of it, far inside the error allowed for the terms).
struct alignas(32) TurnPoint {
    std::int64_t sine, first, second, third;
};

constexpr std::size_t kPoints = 1024;

struct TurnTable {
    TurnPoint points[kPoints];
};

extern const TurnTable kTurnTable;

}  // namespace turn_sine_detail

// The largest absolute error of turnSine beyond its relative one, in units of 2^-62.
constexpr std::int64_t kTurnSineError = 8;

// sin(2 pi t / 2^64), the phase t in units of 2^-64 turns, times 2^62: within
// kTurnSineError of the sine's exact value times 2^62, plus 2^-37.9 of that value.
inline std::int64_t turnSine(std::uint64_t t) {
    using turn_sine_detail::kTurnTable;
    using turn_sine_detail::TurnPoint;
    // The nearest table point, 1/1024 turn apart, and the rest d of the phase: |d| <= 2^53
    // units, which as an angle is at most pi / 1024 (about 0.00307). d is held as d * 2^10 so
    // that it fills the word: the low 54 bits of t + 2^53, less 2^53, shifted up by 10.
    const std::uint64_t centred = t + (std::uint64_t{1} << 53);
    const TurnPoint& p = kTurnTable.points[centred >> 54];
    const auto d = static_cast<std::int64_t>((centred << 10) ^ (std::uint64_t{1} << 63));
    // d^2 * 2^20 / 2^64 and the three terms in units of 2^-62. The terms left out are below
    // |S| d^4 / 24 + d^5 / 120 < 3.7e-12 |S| + 2.3e-15; the sum is at least |S| / 2 away from
    // the table's zeros and C d there, so they come to 2^-37.9 of it. Each product rounds down
    // by less than a unit, the table's values are within half a unit (S) and a unit (the
    // others, whose unit is a far smaller part of them): kTurnSineError units in all.
    const std::int64_t d2 = productHigh(d, d);
    const std::int64_t first = productHigh(p.first, d);
    const std::int64_t second = productHigh(p.second, d2);
    const std::int64_t third = productHigh(productHigh(p.third, d), d2);
    return p.sine + first - (second + third);
}
