#include "texture/mapping/integer_sine.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// The first 256 bits of the binary fraction of 2/pi, most significant word first.
constexpr std::uint32_t kTwoOverPi[] = {0xA2F9836Eu, 0x4E441529u, 0xFC2757D1u, 0xF534DDC0u,
                                        0xDB629599u, 0x3C439041u, 0xFE5163ABu, 0xDEBBC561u};
constexpr std::size_t kFractionWords = sizeof kTwoOverPi / sizeof kTwoOverPi[0];

// 2/pi as the sum of three doubles, each the remainder of kTwoOverPi after the ones before it,
// rounded to double: |kTwoOverPi2| < 2^-54 and |kTwoOverPi3| < 2^-108.
constexpr double kTwoOverPi1 = 0x1.45f306dc9c883p-1;
constexpr double kTwoOverPi2 = -0x1.6b01ec5417056p-55;
constexpr double kTwoOverPi3 = -0x1.6447e493ad4cep-109;

// boundedSine's range and the remainders, in quarter turns, at which it gives up.
constexpr double kBoundedSineLimit = 0x1p47;
constexpr double kMinQuarterTurns = 0x1p-14;
// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 in magnitude to an integer.
constexpr double kRoundingShift = 0x1.8p52;

// The Taylor coefficients (-1)^k / (2k + 1)! and (-1)^k / (2k)!, k from 1, rounded to double.
constexpr double kSineTerms[] = {-0x1.5555555555555p-3,  0x1.1111111111111p-7,
                                 -0x1.a01a01a01a01ap-13, 0x1.71de3a556c734p-19,
                                 -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33};
constexpr double kCosineTerms[] = {
    -0x1.0000000000000p-1,  0x1.5555555555555p-5,  -0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-16,
    -0x1.27e4fb7789f5cp-22, 0x1.1eed8eff8d898p-29, -0x1.93974a8c07c9dp-37};

// smallArgumentSine's range, and pi/2 as the sum of three doubles, the first two of 32
// significant bits.
constexpr double kSmallArgumentLimit = 1024.0;
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;

// pi/2 as the sum of two doubles (bits 0x3FF921FB54442D18 and 0x3C91A62633145C07).
constexpr double kHalfPiHigh = 1.5707963267948966;
constexpr double kHalfPiLow = 6.123233995736766e-17;

// Both are exact only in IEEE double arithmetic without contraction into fused
// multiply-adds, which is how the library is compiled.
static_assert(std::numeric_limits<double>::is_iec559, "the reduction needs IEEE doubles");

struct TwoDoubles {
    double high, low;
};

// a * b as an exact sum, by Dekker's splitting.
TwoDoubles exactProduct(double a, double b) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double ca = kSplitter * a;
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = kSplitter * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    const double p = a * b;
    return TwoDoubles{p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// The loops of the reduction run a fixed number of times; unrolled (GCC's pragma, which Clang
// reads too) they take about half the instructions, which matters as the tile hash of
// placement reduces three arguments per query.

// The zero bits above the highest one bit of a non-zero word, by halving the search.
int leadingZeros(std::uint32_t word) {
    int n = 0;
#pragma GCC unroll 5
    for (int width = 16; width > 0; width /= 2) {
        if ((word >> (32 - width)) == 0) {
            n += width;
            word <<= width;
        }
    }
    return n;
}

// 2^e as a double, built from its bits; e in [-1022, 1023]. Multiplying by it is ldexp for
// results that stay normal, as all of the reduction's do.
double powerOfTwo(int e) {
    const auto bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The fractional limbs of n * 2/pi with the integer part modulo 4: fraction[0] holds the
// bits 2^-1 to 2^-32, and so on. Every partial product is exact, so is the sum.
std::uint32_t quarterTurns(std::uint64_t n, std::uint32_t fraction[kFractionWords]) {
    const std::uint64_t low = n & 0xFFFFFFFFu;
    const std::uint64_t high = n >> 32;
    // sums[0] is the integer limb 2^0 to 2^31, sums[k] the fractional limb k - 1; limbs of
    // 2^32 and above are left out, as they are multiples of 4. Word j of 2/pi has the scale
    // 2^(-32(j + 1)): its product with the low digit falls into the limbs j and j + 1, its
    // product with the high digit (scale 2^32) into the limbs j - 1 and j.
    std::uint64_t sums[kFractionWords + 1] = {};
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kFractionWords; ++j) {
        const std::uint64_t p = low * kTwoOverPi[j];
        sums[j + 1] += p & 0xFFFFFFFFu;
        sums[j] += p >> 32;
    }
    if (high != 0) {
        sums[0] += (high * kTwoOverPi[0]) & 0xFFFFFFFFu;
#pragma GCC unroll 8
        for (std::size_t j = 1; j < kFractionWords; ++j) {
            const std::uint64_t p = high * kTwoOverPi[j];
            sums[j] += p & 0xFFFFFFFFu;
            sums[j - 1] += p >> 32;
        }
    }
#pragma GCC unroll 8
    for (std::size_t k = kFractionWords; k > 0; --k) {
        sums[k - 1] += sums[k] >> 32;
        fraction[k - 1] = static_cast<std::uint32_t>(sums[k]);
    }
    return static_cast<std::uint32_t>(sums[0]) & 3u;
}

// The bit pattern of sin(k pi/2 + r) for the quarter turn k modulo 4 and |r| <= pi/4 (plus a
// rounding error), by Taylor polynomials of degree 13 (sine) and 14 (cosine).
[[gnu::always_inline]] inline std::uint64_t quadrantSineBits(double r, std::uint64_t k) {
    // The polynomials' truncation is below 2^-45 of their values there, their rounding about
    // 2^-50. Both are evaluated in pairs of terms (Estrin's scheme) with the powers of r formed
    // beside them, which shortens the chain of dependent operations that the tile hash waits on
    // four times per pair to six multiplications and additions after r2.
    const double r2 = r * r;
    const double r3 = r * r2;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double r12 = r8 * r4;
    const double* st = kSineTerms;
    const double sineTerms =
        ((st[0] + r2 * st[1]) + r4 * (st[2] + r2 * st[3])) + r8 * (st[4] + r2 * st[5]);
    const double sine = r + r3 * sineTerms;
    const double* ct = kCosineTerms;
    const double cosine = ((1.0 + r2 * ct[0]) + r4 * (ct[1] + r2 * ct[2])) +
                          (r8 * (ct[3] + r2 * ct[4]) + r12 * (ct[5] + r2 * ct[6]));
    // The cosine for odd k, negated for k = 2 and 3. Picked by masks on the bit patterns, as the
    // quarter turn of a hashed argument is random and a branch on it mispredicts half the time.
    const std::uint64_t quadrant = k & 3u;
    std::uint64_t sineBits, cosineBits;
    std::memcpy(&sineBits, &sine, sizeof sineBits);
    std::memcpy(&cosineBits, &cosine, sizeof cosineBits);
    const std::uint64_t odd = 0u - (quadrant & 1u);  // all ones or all zeros
    const std::uint64_t signBit = (quadrant & 2u) << 62;
    return ((cosineBits & odd) | (sineBits & ~odd)) ^ signBit;
}

// Double-double arithmetic: a value as the unevaluated sum high + low, |low| at most half a
// unit in the last place of high, which carries about 106 significant bits.

// a + b as an exact sum (Knuth's two-sum).
TwoDoubles exactSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return TwoDoubles{s, (a - (s - bb)) + (b - bb)};
}

// a + b as an exact sum where |a| >= |b| or a = 0 (Dekker's fast two-sum).
TwoDoubles quickSum(double a, double b) {
    const double s = a + b;
    return TwoDoubles{s, b - (s - a)};
}

TwoDoubles add(TwoDoubles a, TwoDoubles b) {
    const TwoDoubles s = exactSum(a.high, b.high);
    return quickSum(s.high, s.low + (a.low + b.low));
}

TwoDoubles multiply(TwoDoubles a, TwoDoubles b) {
    const TwoDoubles p = exactProduct(a.high, b.high);
    return quickSum(p.high, p.low + (a.high * b.low + a.low * b.high));
}

// The Taylor coefficients (-1)^k / (2k + 1)! and (-1)^k / (2k)!, k from 1 to 14, each as the
// double-double nearest to it.
constexpr TwoDoubles kSineSeries[] = {{-0x1.5555555555555p-3, -0x1.5555555555555p-57},
                                      {0x1.1111111111111p-7, 0x1.1111111111111p-63},
                                      {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
                                      {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
                                      {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
                                      {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
                                      {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
                                      {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
                                      {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
                                      {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
                                      {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
                                      {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
                                      {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
                                      {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157}};
constexpr TwoDoubles kCosineSeries[] = {{-0x1.0000000000000p-1, 0.0},
                                        {0x1.5555555555555p-5, 0x1.5555555555555p-59},
                                        {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
                                        {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
                                        {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
                                        {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
                                        {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
                                        {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
                                        {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
                                        {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
                                        {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
                                        {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
                                        {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
                                        {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153}};
constexpr int kSeriesTerms = sizeof kSineSeries / sizeof kSineSeries[0];
static_assert(sizeof kCosineSeries / sizeof kCosineSeries[0] == kSeriesTerms, "both to degree 28");

// sin(x) and cos(x) for |x| <= pi/4 (and a little beyond), in double-double: the first term
// left out is below 2^-106 of the value there, each of the double-double steps rounds at about
// 2^-104 of its result, and Horner's scheme in x^2 keeps the sum's error near that of its
// last steps, about 2^-100 of the value in all. So the high part, the double nearest to the
// sum, is the correctly rounded sine or cosine except where that lies within about 2^-100 of
// the midpoint between two doubles.
TwoDoubles seriesSine(TwoDoubles x) {
    const TwoDoubles z = multiply(x, x);
    TwoDoubles sum = kSineSeries[kSeriesTerms - 1];
    for (int k = kSeriesTerms - 2; k >= 0; --k) sum = add(multiply(sum, z), kSineSeries[k]);
    return add(x, multiply(multiply(sum, z), x));
}

TwoDoubles seriesCosine(TwoDoubles x) {
    const TwoDoubles z = multiply(x, x);
    TwoDoubles sum = kCosineSeries[kSeriesTerms - 1];
    for (int k = kSeriesTerms - 2; k >= 0; --k) sum = add(multiply(sum, z), kCosineSeries[k]);
    return add(TwoDoubles{1.0, 0.0}, multiply(sum, z));
}

// pi/2 as the sum of four doubles, the first three of at most 42 significant bits, so that
// their products with an integer below 2^11 are exact.
constexpr double kHalfPiPart1 = 0x1.921fb54442800p+0;
constexpr double kHalfPiPart2 = 0x1.4611a62633000p-42;
constexpr double kHalfPiPart3 = 0x1.45c06e0e68800p-86;
constexpr double kHalfPiPart4 = 0x1.48127044533e6p-130;
constexpr double kRoundedSineLimit = 1024.0;

}  // namespace

integer_sine_detail::IntegerRemainder integer_sine_detail::reduceInteger(std::int64_t q) {
    const std::uint64_t n =
        q < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(q) : static_cast<std::uint64_t>(q);

    std::uint32_t fraction[kFractionWords];
    std::uint32_t quadrant = quarterTurns(n, fraction);

    // Take the nearest quarter turn: a fraction of 1/2 or more counts from the next one, as
    // the negative remainder 1 - fraction.
    bool negative = false;
    if (fraction[0] & 0x80000000u) {
        quadrant = (quadrant + 1) & 3u;
        negative = true;
        std::uint64_t borrow = 1;  // two's complement: invert and add one
#pragma GCC unroll 8
        for (std::size_t k = kFractionWords; k > 0; --k) {
            const std::uint64_t word = std::uint64_t{~fraction[k - 1]} + borrow;
            fraction[k - 1] = static_cast<std::uint32_t>(word);
            borrow = word >> 32;
        }
    }

    // The remainder in quarter turns, 106 bits from its leading one on. An integer is never a
    // multiple of pi/2, and within 256 bits no 64-bit integer comes close enough to one for
    // the remainder to vanish.
    std::size_t first = 0;
    while (first < kFractionWords && fraction[first] == 0) ++first;
    if (first == kFractionWords) return IntegerRemainder{0, 0.0, 0.0};
    const int shift = leadingZeros(fraction[first]);
    // The fraction followed by zero words, so that the five words from first on can be read
    // without a test: first + 5 is at most kFractionWords + 4.
    std::uint64_t padded[kFractionWords + 5] = {};
#pragma GCC unroll 8
    for (std::size_t k = 0; k < kFractionWords; ++k) padded[k] = fraction[k];
    std::uint32_t w[5];
#pragma GCC unroll 5
    for (std::size_t k = 0; k < 5; ++k) {
        const std::uint64_t pair = padded[first + k] << 32 | padded[first + k + 1];
        w[k] = static_cast<std::uint32_t>((pair << shift) >> 32);
    }
    const std::uint64_t a = std::uint64_t{w[0]} << 32 | w[1];
    const std::uint64_t b = std::uint64_t{w[2]} << 32 | w[3];
    const int scale = -static_cast<int>(32 * first) - shift;
    // scale lies in [-255, 0], so both powers of two and both products are normal.
    const double mh = static_cast<double>(a >> 11) * powerOfTwo(scale - 53);
    const double ml = static_cast<double>((a & 0x7FFu) << 42 | b >> 22) * powerOfTwo(scale - 106);

    // In radians, as an unevaluated sum rh + rl.
    const TwoDoubles p = exactProduct(mh, kHalfPiHigh);
    const double tail = p.low + (mh * kHalfPiLow + ml * kHalfPiHigh);
    double rh = p.high + tail;
    double rl = tail - (rh - p.high);
    if (negative) {
        rh = -rh;
        rl = -rl;
    }

    return IntegerRemainder{quadrant, rh, rl};
}

double integerSine(std::int64_t q) {
    if (q == 0) return 0.0;
    const integer_sine_detail::IntegerRemainder r = integer_sine_detail::reduceInteger(q);
    if (r.high == 0.0) return 0.0;
    const double rl = r.low;
    // sin(rh + rl) = sin(rh) + rl cos(rh) to far below a unit in the last place, as |rl| is at
    // most half a unit of rh: each of sin(rh) and cos(rh) is rounded to double first.
    const double sine = seriesSine(TwoDoubles{r.high, 0.0}).high;
    const double cosine = seriesCosine(TwoDoubles{r.high, 0.0}).high;
    double s;
    switch (r.quadrant) {
        case 0:
            s = sine + rl * cosine;
            break;
        case 1:
            s = cosine - rl * sine;
            break;
        case 2:
            s = -(sine + rl * cosine);
            break;
        default:
            s = -(cosine - rl * sine);
            break;
    }
    return q < 0 ? -s : s;
}

bool boundedSine(double x, double* s) {
    if (!(std::fabs(x) <= kBoundedSineLimit)) return false;
    // x * 2/pi = k + f, k the nearest integer. p.high - k is exact (Sterbenz's lemma, or k = 0),
    // and with |x| <= 2^47 the other terms are below 2^-6 each and rounded to within 2^-59,
    // so f carries an absolute error below 2^-58 plus a relative one of 2^-53: below 2^-43 of
    // f once |f| >= 2^-14.
    const TwoDoubles p = exactProduct(x, kTwoOverPi1);
    const double k = (p.high + kRoundingShift) - kRoundingShift;
    const double f = (p.high - k) + (p.low + (x * kTwoOverPi2 + x * kTwoOverPi3));
    if (!(std::fabs(f) >= kMinQuarterTurns)) return false;
    const std::uint64_t bits =
        quadrantSineBits(f * kHalfPiHigh, static_cast<std::uint64_t>(static_cast<std::int64_t>(k)));
    std::memcpy(s, &bits, sizeof bits);
    return true;
}

bool smallArgumentSine(double x, double* s) {
    if (!(std::fabs(x) <= kSmallArgumentLimit)) return false;
    // x = k pi/2 + r, k the nearest integer (|k| <= 652, 10 bits). k * kHalfPi1 is exact, as
    // kHalfPi1 has 32 significant bits, and so is its difference with x (Sterbenz's lemma, or
    // k = 0); k * kHalfPi2 is exact too, and the two subtractions that follow round to within
    // 2^-54 each: r is within 2^-53 of its value, the polynomials add 2^-45 of theirs.
    const double k = (x * kTwoOverPi1 + kRoundingShift) - kRoundingShift;
    const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    const std::uint64_t bits =
        quadrantSineBits(r, static_cast<std::uint64_t>(static_cast<std::int64_t>(k)));
    std::memcpy(s, &bits, sizeof bits);
    return true;
}

std::uint32_t exactSineHighWord(std::int64_t q) {
    const double exact = integerSine(q);
    std::uint64_t bits;
    std::memcpy(&bits, &exact, sizeof bits);
    return static_cast<std::uint32_t>(bits >> 32);
}

double roundedSine(double x) {
    if (!(std::fabs(x) <= kRoundedSineLimit)) return 0.0;
    // x = k pi/2 + r with k the nearest integer to x * 2/pi, |k| <= 652. x - k * kHalfPiPart1
    // is exact (Sterbenz's lemma, or k = 0), and so are the other three products but the
    // last, which like the sums is kept in double-double: r is within about 2^-104 of the
    // largest of those partial sums, below 2^-30 when x lies near a multiple of pi/2.
    const double k = (x * kTwoOverPi1 + kRoundingShift) - kRoundingShift;
    TwoDoubles r = exactSum(x - k * kHalfPiPart1, -(k * kHalfPiPart2));
    r = add(r, TwoDoubles{-(k * kHalfPiPart3), 0.0});
    const TwoDoubles last = exactProduct(k, kHalfPiPart4);
    r = add(r, TwoDoubles{-last.high, -last.low});
    switch (static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) & 3u) {
        case 0:
            return seriesSine(r).high;
        case 1:
            return seriesCosine(r).high;
        case 2:
            return -seriesSine(r).high;
        default:
            return -seriesCosine(r).high;
    }
}
