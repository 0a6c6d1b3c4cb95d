// The sine of an integer argument of any 64-bit size, with the argument reduced exactly, so
// that every platform gets the same value: the tile hash of placement takes sines of integers
// up to 2^47, where a sine that reduces with a 64-bit approximation of pi is wrong in the
// leading digits.
#pragma once

#include <cstdint>

// sin(q), to within about one unit in the last place: q is reduced modulo pi/2 in exact
// integer arithmetic, and the platform's sine or cosine evaluates the remainder, of magnitude
// at most pi/4, where every platform's functions are accurate.
double integerSine(std::int64_t q);

// The upper 32 bits of the bit pattern of integerSine(q) (sign, exponent and 20 leading bits of
// the significand), which is all that the tile hash reads of it; equal to them for every q.
// Most arguments are served by a sine whose argument is reduced in 64-bit fixed point, with an
// error far too small to change those bits unless the lower 32 bits lie near a carry into
// them; those arguments, and the few whose remainder is too small for that sine's bound, go
// through integerSine.
std::uint32_t integerSineHighWord(std::int64_t q);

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
