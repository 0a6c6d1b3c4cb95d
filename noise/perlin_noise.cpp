#include "noise/perlin_noise.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace KivoUtils {
namespace {

constexpr int kTableSize = 256;

constexpr int kPermutation[] = {
#include "noise/permutation_table.inc"
};
constexpr Vector kGradients[] = {
#include "noise/gradient_table.inc"
};
static_assert(std::size(kPermutation) == kTableSize, "the permutation has 256 entries");
static_assert(std::size(kGradients) == kTableSize, "the gradient table has 256 rows");

// Both builds must give the same bits, so the arithmetic must be IEEE single and double; that
// also makes a double too large for a float convert to an infinity, which the range test below
// then turns away.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the noise relies on IEEE single and double precision");

// Scaled coordinates are evaluated only when |c| < 2^31; any other point, infinities and NaN
// included, has the value 0 (the noise's value at a lattice point, so UV distortion with a
// broken scale such as a UV noise size of 0 leaves the coordinates unshifted). The bound keeps
// every integer conversion defined: a float below 2^31 in magnitude is at most 2^31 - 128, so
// the cell index, the c - 1 + 1e-9 of a negative value and the upper corner ix + 1 all fit in a
// 32-bit int. Within the bound the noise follows its rules unchanged.
constexpr float kCoordinateLimit = 2147483648.0f;

bool evaluable(float c) { return std::fabs(c) < kCoordinateLimit; }  // false for NaN

// The lower corner of the cell holding c: floor, except that a negative value less than 1e-9
// below an integer counts as that integer. Worked out in double precision.
int cellIndex(float c) {
    const double d = c;
    return d < 0.0 ? static_cast<int>(d - 1.0 + 1e-9) : static_cast<int>(d);
}

// Indices are taken modulo 256 by their low 8 bits: the table size is a power of two, and the
// bits of i as unsigned are those of its two's complement, so a negative i gets the remainder
// in 0 to 255 as well.
constexpr unsigned kTableMask = kTableSize - 1;
static_assert((kTableSize & kTableMask) == 0, "the table size is a power of two");

int wrap(int i) { return static_cast<int>(static_cast<unsigned>(i) & kTableMask); }

double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double lerp(double t, double a, double b) { return a + (b - a) * t; }

}  // namespace

PerlinNoise::PerlinNoise() {
    permutation.reserve(kTableSize);
    gradients.reserve(kTableSize);
    for (int p : kPermutation) permutation.push_back(p);
    for (const Vector& g : kGradients) gradients.push_back(g);
}

double PerlinNoise::noise(const NoiseParams& params, double x, double y, double z) const {
    const float sx = static_cast<float>(x) * params.scale;
    const float sy = static_cast<float>(y) * params.scale;
    const float sz = static_cast<float>(z) * params.scale;
    if (!evaluable(sx) || !evaluable(sy) || !evaluable(sz)) return 0.0;

    const int ix = cellIndex(sx);
    const int iy = cellIndex(sy);
    const int iz = cellIndex(sz);

    // Offsets of the point from the lower (0) and the upper (1) corner, single precision.
    const float fx0 = sx - static_cast<float>(ix);
    const float fy0 = sy - static_cast<float>(iy);
    const float fz0 = sz - static_cast<float>(iz);
    const float fx1 = sx - static_cast<float>(ix + 1);
    const float fy1 = sy - static_cast<float>(iy + 1);
    const float fz1 = sz - static_cast<float>(iz + 1);

    const double u = fade(fx0);
    const double v = fade(fy0);
    const double w = fade(fz0);

    const int x0 = wrap(ix), x1 = wrap(ix + 1);
    const int y0 = wrap(iy), y1 = wrap(iy + 1);
    const int z0 = wrap(iz), z1 = wrap(iz + 1);

    // Every index below is in 0 to 255: the lattice coordinates are wrapped and the
    // permutation holds 0 to 255, so each sum is below 512 before it is taken modulo 256.
    const auto corner = [this](int a, int b, int c, float ox, float oy, float oz) {
        const int h = wrap(a + permutation[wrap(b + permutation[c])]);
        const Vector& g = gradients[h];
        return static_cast<double>((g.x * ox + g.y * oy) + g.z * oz);
    };

    const double cA = lerp(u, corner(x0, y0, z0, fx0, fy0, fz0), corner(x1, y0, z0, fx1, fy0, fz0));
    const double cB = lerp(u, corner(x0, y0, z1, fx0, fy0, fz1), corner(x1, y0, z1, fx1, fy0, fz1));
    const double cC = lerp(u, corner(x0, y1, z0, fx0, fy1, fz0), corner(x1, y1, z0, fx1, fy1, fz0));
    const double cD = lerp(u, corner(x0, y1, z1, fx0, fy1, fz1), corner(x1, y1, z1, fx1, fy1, fz1));
    const double eA = lerp(v, cA, cC);
    const double eB = lerp(v, cB, cD);
    return lerp(w, eA, eB);
}

}  // namespace KivoUtils
