// The sine of an integer argument of any 64-bit size, with the argument reduced exactly, so
// that every platform gets the same value: the tile hash of placement takes sines of integers
// up to 2^47, where a sine that reduces with a 64-bit approximation of pi is wrong in the
// leading digits.
#pragma once

#include <cstdint>
#include <cstring>

#include "texture/mapping/turn_sine.h"

// sin(q), to within about one unit in the last place: q is reduced modulo pi/2 in exact
// integer arithmetic, and the remainder rh + rl (|rh| <= pi/4) is evaluated as
// sin(rh) + rl cos(rh), with sin(rh) and cos(rh) correctly rounded by series of our own (no
// library sine, so every platform computes the same value).
double integerSine(std::int64_t q);

// sin(x) rounded to the nearest double, for |x| <= 1024, in plain double arithmetic (no library
// sine): x is reduced by pi/2 held as four doubles and the remainder evaluated in double-double,
// to within about 2^-100 of the sine; correctly rounded unless the sine lies that close to the
// midpoint between two doubles. 0 for |x| beyond 1024 or NaN. The tile hash takes it of angles
// below 713.15 for its seed. glibc's sine, which is not correctly rounded everywhere, differs
// from it in the last bit at about 0.14% of those angles (tests/texture/mapping/sine_proof.cpp).
double roundedSine(double x);

namespace integer_sine_detail {

// A non-zero q as k pi/2 + (high + low) for the nearest quarter turn k, as integerSine reduces
// it: quadrant is k modulo 4, |high| <= pi/4 and high + low is within about 2^-104 of the
// remainder (relative); the remainder of q < 0 is the one of -q, negated, with the same
// quadrant, since integerSine negates the sine of -q. Exposed for the sweep of
// tests/texture/mapping/sine_proof.cpp, which compares integerSine with the platform's sine.
struct IntegerRemainder {
    std::uint32_t quadrant;
    double high, low;
};
IntegerRemainder reduceInteger(std::int64_t q);

}  // namespace integer_sine_detail

// The upper 32 bits of the bit pattern of integerSine(q), out of line.
std::uint32_t exactSineHighWord(std::int64_t q);

// sin(x) with a relative error below 2^-42 for |x| <= 2^47, in plain double arithmetic (no
// library sine, so every platform computes the same value): true with *s set, or false when x
// is out of range or lies within 2^-14 quarter turns of a multiple of pi/2, where the bound is
// not established. x is reduced against 2/pi held as three doubles, the remainder evaluated by
// Taylor polynomials of degree 13 (sine) and 14 (cosine) on [-pi/4, pi/4].
bool boundedSine(double x, double* s);

// sin(x) with an absolute error below 2^-44 for |x| <= 1024, in plain double arithmetic (no
// library sine): true with *s set, or false beyond that range. x is reduced by pi/2 held as
// three doubles (Cody and Waite's reduction, exact up to the last two roundings), the remainder
// evaluated by the polynomials of boundedSine. The tile hash takes the sine of angles below
// 713.15 for its seed.
bool smallArgumentSine(double x, double* s);

// The upper 32 bits of the bit pattern of integerSine(q) (sign, exponent and 20 leading bits of
// the significand), which is all that the tile hash reads of it; equal to them for every q.
// Most arguments are served by the argument reduced in 64-bit fixed point and turnSine, with an
// error far too small to change those bits unless the lower 32 bits lie near a carry into
// them; those arguments, and the few whose remainder is too small for turnSine's bound, go
// through integerSine. Inline, as the tile hash waits on three of these in a row.
inline std::uint32_t integerSineHighWord(std::int64_t q) {
    // 1/(2 pi) to 128 fractional bits; the lower word is below 2^63.
    constexpr std::uint64_t kTurnsHigh = 0x28BE60DB9391054Au;
    constexpr std::int64_t kTurnsLow = 0x7F09D5F47D4D3770;
    // Remainders below 2^-14 quarter turns (2^50 units) are left to the exact reduction.
    constexpr std::int64_t kMinRemainderUnits = std::int64_t{1} << 50;
    // The lower 32 bits of turnSine's value as a double must lie this far from 0 and from 2^32
    // for its upper 32 bits to be integerSine's: the two differ by less than 2^17 units in the
    // last place.
    constexpr std::uint32_t kHighWordMargin = 1u << 20;

    // q times 1/(2 pi) in 128 fractional bits, of which the upper 64 are kept: the phase in
    // units of 2^-64 turns, within 2 units of its exact value (the product's lower bits
    // dropped, and q times 1/(2 pi)'s own dropped bits). The integer part is a whole number of
    // turns, and the product of the upper word is only needed modulo 2^64, where a signed and
    // an unsigned product agree; a negative q has the phase of its negative angle.
    const std::uint64_t turns = static_cast<std::uint64_t>(q) * kTurnsHigh +
                                static_cast<std::uint64_t>(productHigh(q, kTurnsLow));
    // The phase in quarter turns with its integer part dropped, read as a signed word: the
    // distance to the nearest quarter turn in units of 2^-64 of one.
    const auto remainder = static_cast<std::int64_t>(turns << 2);
    if (remainder <= -kMinRemainderUnits || remainder >= kMinRemainderUnits) {
        // The phase is within 2^-60 of the angle: with the remainder at least 2^-14 quarter
        // turns the sine is at least 9.6e-5, and turnSine comes within 2^-36.8 of it; the
        // conversion to double adds half a unit in the last place. Below 2^17 units in the
        // last place in all, and integerSine's own error is about one: the upper words agree
        // unless the lower 32 bits lie within kHighWordMargin of a carry into them.
        const double scaled = static_cast<double>(turnSine(turns));  // the sine times 2^62
        std::uint64_t bits;
        std::memcpy(&bits, &scaled, sizeof bits);
        const auto lowWord = static_cast<std::uint32_t>(bits);
        if (lowWord >= kHighWordMargin && lowWord <= 0u - kHighWordMargin) {
            // Divided by 2^62 through the exponent, which stays far above 62.
            return static_cast<std::uint32_t>(bits >> 32) - (62u << 20);
        }
    }
    return exactSineHighWord(q);
}
