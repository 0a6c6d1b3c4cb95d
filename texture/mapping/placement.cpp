#include "texture/mapping/placement.h"

#include <cmath>
#include <cstdint>

#include "texture/mapping/integer_sine.h"
#include "texture/mapping/tile_pair_memo.h"
#include "texture/mapping/turn_sine.h"

namespace {

using KivoUtils::Vector;

// The tile lattice is rotated by -23 degrees before hashing, so that rows and columns of tiles
// do not repeat the same pairs. The cosine and sine are the single-precision values of cosf
// and sinf at the single-precision angle -0.40142572 (bits 0xBECD87AC), used in double
// arithmetic; they are fixed here so that no platform's cosf or sinf can change the pairs.
constexpr double kTileCos = static_cast<double>(0.92050487f);
constexpr double kTileSin = static_cast<double>(-0.39073113f);

constexpr double kHashFrequency = 713.1415522098541;  // bits 0x40864921E6200000
constexpr double kHashScale = 16777215.0;             // 2^24 - 1

// A 48-bit linear congruential generator whose every step also adds a word of the sine of
// its state.
constexpr std::uint64_t kMultiplier = 0x5DEECE66Dull;
constexpr std::uint64_t kIncrement = 11;
constexpr std::uint64_t kStateMask = (std::uint64_t{1} << 48) - 1;
constexpr double kFractionScale = 1.0 / 1073741824.0;  // 2^-30

// The upper 32 bits of the double pattern of sin(q), where q is x read as a signed 64-bit
// integer shifted right arithmetically by 16. The shift is written out so that it does not
// lean on the conversion of large unsigned values or on the shift of negative ones.
std::uint32_t highWordOfSine(std::uint64_t x) {
    // The sign bit's weight of 2^63 becomes -2^47 after the shift: x read as signed and shifted
    // arithmetically, which every compiler this builds with does, as checked here.
    static_assert(
        static_cast<std::int64_t>(~std::uint64_t{0}) == -1 && (std::int64_t{-4} >> 1) == -2,
        "two's complement conversion and arithmetic right shift");
    const std::int64_t q = static_cast<std::int64_t>(x) >> 16;
    // |q| <= 2^47: a sine that reduces its argument with a 64-bit approximation of pi, as the
    // x87 instructions do, is wrong in the digits read here, so the reduction is exact.
    return integerSineHighWord(q);
}

// The low 24 bits of the two's-complement integer whole (a floor of magnitude below 2^31).
std::uint32_t lowSeedBits(double whole) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)) & 0xFFFFFFu;
}

// The seed of the tile whose rotated lattice coordinate is f (|f| < 2^32): with d its
// fractional part f - trunc(f), plus 1 where that is negative (rounded to double), the low 24
// bits of floor(sin(a) * kHashScale) for the hash angle a = d * kHashFrequency (rounded to
// double), with the correctly rounded sine (roundedSine). The angle is taken in fixed point
// straight from f, whose fractional part is exact: within 2^-53 of d, so within 2^-42.7 of a (with
// a's own rounding, half a unit in the last place below 1024), and 2^-52 more, where turnSine comes
// within 2^-37.9 of the sine; once scaled, that is within 2^-13.9 of the rounded sine's value,
// which has the same floor unless it lies within kSeedMargin of an integer. There roundedSine is
// taken: a sine of our own, as a platform's sine may differ in the last bit.
constexpr double kSeedMargin = 0x1p-12;

// kHashFrequency / (2 pi) * 4 as 454 and a 64-bit fraction: times d * 2^62 it is the angle in
// units of 2^-64 turns.
constexpr std::uint64_t kSeedTurnsWhole = 454;
constexpr std::uint64_t kSeedTurnsFraction = 0x0000D3F5551B50CAu;

std::uint32_t hashSeed(double f) {
    // f less its nearest integer, exactly (adding and subtracting 1.5 * 2^52 rounds a double
    // below 2^51 in magnitude to an integer), and from it f's fractional part in [0, 1) times
    // 2^62: r * 2^62 is exact, and a negative one, truncated, comes to 2^62 less the rest
    // modulo 2^62. Within a unit of the exact value.
    constexpr double kRoundingShift = 0x1.8p52;
    constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 62) - 1;
    const double r = f - ((f + kRoundingShift) - kRoundingShift);
    const std::uint64_t fixed =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(r * 0x1p62)) & kFractionMask;
    const std::uint64_t turns =
        fixed * kSeedTurnsWhole + productHigh(fixed, kSeedTurnsFraction);  // modulo 2^64
    // sin(a) * 2^62 less its 2^24th part is sin(a) * kHashScale in units of 2^-38, less a unit
    // at most. It is worked on as an unsigned word offset by 2^63, a multiple of 2^38 whose
    // 2^24th part is too: so the shift rounds down for either sign, and the offset leaves the
    // part below 2^38 as it is and adds 2^25 - 2 to the floor, which the low 24 bits read as 2
    // less.
    constexpr std::uint64_t kOffset = std::uint64_t{1} << 63;
    constexpr int kPartBits = 38;
    constexpr std::uint64_t kPartMask = (std::uint64_t{1} << kPartBits) - 1;
    constexpr auto kMarginUnits = static_cast<std::uint64_t>(kSeedMargin * 0x1p38);
    const std::uint64_t sine = static_cast<std::uint64_t>(turnSine(turns)) + kOffset;
    const std::uint64_t scaled = sine - (sine >> 24);
    const std::uint64_t part = scaled & kPartMask;
    if (part >= kMarginUnits && part <= kPartMask + 1 - kMarginUnits) {
        return static_cast<std::uint32_t>((scaled >> kPartBits) + 2u) & 0xFFFFFFu;
    }
    double d = f - std::trunc(f);
    if (d < 0.0) d += 1.0;
    // |sin(a) * kHashScale| <= 2^24 - 1, so its floor fits in 32 bits.
    return lowSeedBits(std::floor(roundedSine(d * kHashFrequency) * kHashScale));
}

// Inlined into the hash, which runs three steps one after another.
[[gnu::always_inline]] inline std::uint64_t step(std::uint64_t state) {
    const std::uint64_t x = kMultiplier * state + kIncrement;  // modulo 2^64
    return (x + highWordOfSine(x)) & kStateMask;
}

// Bits 18 to 47 of the state as a fraction, rounded to single precision.
float fraction(std::uint64_t state) {
    return static_cast<float>(static_cast<double>(state >> 18) * kFractionScale);
}

bool fitsTileIndex(float c) {
    // Every float in [-2^31, 2^31) has a floor that fits in 32 bits; NaN fails both tests.
    return c >= -2147483648.0f && c < 2147483648.0f;
}

void crop(const Placement& p, Vector* uvw, Vector* duvw, bool wantDerivative) {
    const float offsetU = p.u / p.w;
    const float offsetV = ((1.0f - p.v) - p.h) / p.h;
    uvw->x = static_cast<float>(static_cast<double>(p.w) *
                                (static_cast<double>(uvw->x) + static_cast<double>(offsetU)));
    uvw->y = static_cast<float>(static_cast<double>(p.h) *
                                (static_cast<double>(uvw->y) + static_cast<double>(offsetV)));
    if (wantDerivative) {
        duvw->x = p.w * duvw->x;
        duvw->y = p.h * duvw->y;
    }
}

bool place(const Placement& p, Vector* uvw, Vector* duvw, bool wantDerivative) {
    int ix = 0;
    int iy = 0;
    if (!tileIndex(uvw->x, &ix) || !tileIndex(uvw->y, &iy)) return false;
    float x = uvw->x;
    float y = uvw->y;
    if (p.tile_u) x = x - static_cast<float>(ix);
    if (p.tile_v) y = y - static_cast<float>(iy);

    // The tile of the untiled UVW decides the position, also with tiling off or jitter 0.
    const SectorOrigin origin = jitteredOrigin(p, ix, iy);
    if (x < origin.u || x > origin.u + p.w || y > 1.0f - origin.v || y < (1.0f - p.h) - origin.v) {
        return false;  // the rectangle's border is inside
    }

    const float scaleU = 1.0f / p.w;
    const float scaleV = 1.0f / p.h;
    const float offsetV = (1.0f - origin.v) - p.h;
    uvw->x = static_cast<float>((static_cast<double>(x) - static_cast<double>(origin.u)) *
                                static_cast<double>(scaleU));
    uvw->y = static_cast<float>((static_cast<double>(y) - static_cast<double>(offsetV)) *
                                static_cast<double>(scaleV));
    if (wantDerivative) {
        duvw->x = duvw->x * scaleU;
        duvw->y = duvw->y * scaleV;
    }
    return true;
}

}  // namespace

TilePair tileRandomPair(int ix, int iy) {
    const double f = static_cast<double>(ix) * kTileCos - static_cast<double>(iy) * kTileSin;
    const std::uint32_t seed = hashSeed(f);

    const std::uint64_t s1 = step(seed);
    const std::uint64_t s2 = step(s1);
    const std::uint64_t s3 = step(s2);
    return TilePair{fraction(s2), fraction(s3)};
}

SectorOrigin jitteredOrigin(const Placement& p, int ix, int iy) {
    const TilePair r = p.recentPairs ? p.recentPairs->pair(ix, iy) : tileRandomPair(ix, iy);
    const float du = ((1.0f - p.w) * p.jitter) * r.r1;
    const float dv = (r.r2 * p.jitter) * (1.0f - p.h);
    return SectorOrigin{du != 0.0f ? du : p.u, dv != 0.0f ? dv : p.v};
}

bool tileIndex(float c, int* index) {
    if (!fitsTileIndex(c)) return false;
    int i = static_cast<int>(c);  // toward zero
    if (c < static_cast<float>(i)) --i;
    *index = i;
    return true;
}

bool applyPlacement(const Placement& p, Vector* uvw, Vector* duvw, bool wantDerivative) {
    const bool transformed =
        p.placement_type == kPlacementCrop || p.placement_type == kPlacementPlace;
    // Both transforms divide by the sector's size.
    if (transformed && (p.w == 0.0f || p.h == 0.0f)) return false;
    switch (p.placement_type) {
        case kPlacementCrop:
            crop(p, uvw, duvw, wantDerivative);
            return true;
        case kPlacementPlace:
            return place(p, uvw, duvw, wantDerivative);
        default:
            return true;
    }
}
