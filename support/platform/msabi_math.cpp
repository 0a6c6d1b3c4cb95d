// C99 functions that the compiler or the C++ headers call and that msvcrt.dll lacks, or names
// differently. Each gives the correctly rounded IEEE result, as the Linux build's libm does.
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

extern "C" {

double __cdecl _hypot(double x, double y);

float __cdecl sqrtf(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }

// Clears the fraction bits below the binary point; NaNs, infinities and integers pass.
double __cdecl trunc(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    if (exponent >= 52) return x;
    if (exponent < 0) {
        bits &= std::uint64_t{1} << 63;
    } else {
        bits &= ~((std::uint64_t{1} << (52 - exponent)) - 1);
    }
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

double __cdecl hypot(double x, double y) { return _hypot(x, y); }

}  // extern "C"
