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
