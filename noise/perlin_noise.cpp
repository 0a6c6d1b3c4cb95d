#include "noise/perlin_noise.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>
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
// every integer conversion exact: a float below 2^31 in magnitude is at most 2^31 - 128, so its
// truncation, the cell index one below it and the upper corner ix + 1 all fit in a 32-bit int.
// Within the bound the noise follows its rules unchanged.
constexpr float kCoordinateLimit = 2147483648.0f;

// Whether the x, y and z lanes of a scaled point are all within the bound (false for NaN).
bool evaluable(__m128 point) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), point);
    return (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kCoordinateLimit))) & 7) == 7;
}

// The lower corner of the cell holding c: floor, except that a negative value less than 1e-9
// below an integer counts as that integer. The rule is trunc(c) for c >= 0 and
// trunc(c - 1 + 1e-9) for c < 0 in double precision, which over every float below 2^31 in
// magnitude comes to: trunc(c), less 1 where c <= -1e-9f (the float nearest -1e-9, the first
// one to fall into cell -1) unless c is an integer above -2^24 (from -2^24 down the 1e-9 is
// lost to rounding, so an integer counts as the cell below it). The answer is all ones in each
// lane whose cell is the one below its truncation: no lane needs a double step or a branch.
__m128 belowTruncation(__m128 c, __m128i toward0) {
    const __m128 integral = _mm_and_ps(_mm_cmpeq_ps(c, _mm_cvtepi32_ps(toward0)),
                                       _mm_cmpgt_ps(c, _mm_set1_ps(-16777216.0f)));
    return _mm_andnot_ps(integral, _mm_cmple_ps(c, _mm_set1_ps(-1e-9f)));
}

// Indices are taken modulo 256 by their low 8 bits: the table size is a power of two, and the
// bits of i as unsigned are those of its two's complement, so a negative i gets the remainder
// in 0 to 255 as well.
constexpr unsigned kTableMask = kTableSize - 1;
static_assert((kTableSize & kTableMask) == 0, "the table size is a power of two");

int wrap(int i) { return static_cast<int>(static_cast<unsigned>(i) & kTableMask); }

// fade(t) = t * t * t * (t * (t * 6 - 15) + 10) in each double lane, multiplied and added in
// that order.
__m128d fade(__m128d t) {
    const __m128d cube = _mm_mul_pd(_mm_mul_pd(t, t), t);
    const __m128d inner =
        _mm_mul_pd(t, _mm_sub_pd(_mm_mul_pd(t, _mm_set1_pd(6.0)), _mm_set1_pd(15.0)));
    return _mm_mul_pd(cube, _mm_add_pd(inner, _mm_set1_pd(10.0)));
}

// lerp(t, a, b) = a + (b - a) * t in each double lane.
__m128d lerp(__m128d t, __m128d a, __m128d b) {
    return _mm_add_pd(a, _mm_mul_pd(_mm_sub_pd(b, a), t));
}

// The x, y and z components of four gradient rows, one row per lane: each row is read as its
// (x, y) pair and its z, never beyond its own 12 bytes.
static_assert(offsetof(Vector, x) == 0 && offsetof(Vector, y) == sizeof(float) &&
                  offsetof(Vector, z) == 2 * sizeof(float),
              "a gradient row is x, y and z packed in that order");
struct GradientLanes {
    __m128 x, y, z;
};

GradientLanes gatherRows(const Vector& g0, const Vector& g1, const Vector& g2, const Vector& g3) {
    const auto xy = [](const Vector& g) {
        double pair;  // the bits of g.x and g.y
        std::memcpy(&pair, &g, sizeof pair);
        return _mm_castpd_ps(_mm_set_sd(pair));
    };
    const __m128 xy01 = _mm_unpacklo_ps(xy(g0), xy(g1));  // x0 x1 y0 y1
    const __m128 xy23 = _mm_unpacklo_ps(xy(g2), xy(g3));  // x2 x3 y2 y3
    const __m128 z01 = _mm_unpacklo_ps(_mm_load_ss(&g0.z), _mm_load_ss(&g1.z));
    const __m128 z23 = _mm_unpacklo_ps(_mm_load_ss(&g2.z), _mm_load_ss(&g3.z));
    return {_mm_movelh_ps(xy01, xy23), _mm_movehl_ps(xy23, xy01), _mm_movelh_ps(z01, z23)};
}

// The y and z components of four gradient rows, one row per lane, each row read as its (y, z)
// pair.
struct PlaneGradientLanes {
    __m128 y, z;
};

PlaneGradientLanes gatherPlaneRows(const Vector& g0, const Vector& g1, const Vector& g2,
                                   const Vector& g3) {
    const auto yz = [](const Vector& g) {
        double pair;  // the bits of g.y and g.z
        std::memcpy(&pair, reinterpret_cast<const char*>(&g) + offsetof(Vector, y), sizeof pair);
        return _mm_castpd_ps(_mm_set_sd(pair));
    };
    const __m128 yz01 = _mm_unpacklo_ps(yz(g0), yz(g1));  // y0 y1 z0 z1
    const __m128 yz23 = _mm_unpacklo_ps(yz(g2), yz(g3));  // y2 y3 z2 z3
    return {_mm_movelh_ps(yz01, yz23), _mm_movehl_ps(yz23, yz01)};
}

// (g.x * ox + g.y * oy) + g.z * oz in each single lane.
__m128 dot(const GradientLanes& g, __m128 ox, __m128 oy, __m128 oz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(g.x, ox), _mm_mul_ps(g.y, oy)), _mm_mul_ps(g.z, oz));
}

// One axis of four points, a point per lane: the offsets from the lower (f0) and the upper (f1)
// corner, single precision, and the two lattice coordinates modulo 256.
struct AxisLanes {
    __m128 f0, f1;
    __m128i c0, c1;
};

AxisLanes axisLanes(__m128 c) {
    const __m128i toward0 = _mm_cvttps_epi32(c);
    const __m128i lower = _mm_add_epi32(toward0, _mm_castps_si128(belowTruncation(c, toward0)));
    const __m128i upper = _mm_add_epi32(lower, _mm_set1_epi32(1));
    const __m128i mask = _mm_set1_epi32(static_cast<int>(kTableMask));
    return AxisLanes{_mm_sub_ps(c, _mm_cvtepi32_ps(lower)), _mm_sub_ps(c, _mm_cvtepi32_ps(upper)),
                     _mm_and_si128(lower, mask), _mm_and_si128(upper, mask)};
}

// The lanes of a coordinate of four points in single precision, times the scale.
__m128 scaledLanes(const double c[4], __m128 scale) {
    const __m128 narrowed =
        _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(c)), _mm_cvtpd_ps(_mm_loadu_pd(c + 2)));
    return _mm_mul_ps(narrowed, scale);
}

// All ones in each lane that lies within the evaluated bound (none for NaN).
__m128 withinLimit(__m128 c) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), c);
    return _mm_cmplt_ps(magnitude, _mm_set1_ps(kCoordinateLimit));
}

}  // namespace

PerlinNoise::PerlinNoise() {
    permutation.reserve(kTableSize);
    gradients.reserve(kTableSize);
    for (int p : kPermutation) permutation.push_back(p);
    for (const Vector& g : kGradients) gradients.push_back(g);
}

double PerlinNoise::noise(const NoiseParams& params, double x, double y, double z) const {
    // The point in single precision times the scale, in the lanes x, y, z. The spare lane holds
    // 0 times the scale: NaN for a scale that is not finite, which evaluable() does not look at,
    // and 0 for every point that is evaluated, so that it stays clean through to the end.
    const __m128 xy = _mm_cvtpd_ps(_mm_setr_pd(x, y));
    const __m128 point =
        _mm_mul_ps(_mm_movelh_ps(xy, _mm_cvtpd_ps(_mm_set_sd(z))), _mm_set1_ps(params.scale));
    if (!evaluable(point)) return 0.0;

    const __m128i toward0 = _mm_cvttps_epi32(point);
    const __m128 below = belowTruncation(point, toward0);
    const __m128i lower = _mm_add_epi32(toward0, _mm_castps_si128(below));  // a true lane is -1
    const int ix = _mm_cvtsi128_si32(lower);
    const int iy = _mm_cvtsi128_si32(_mm_shuffle_epi32(lower, _MM_SHUFFLE(1, 1, 1, 1)));

    // Offsets of the point from the lower (f0) and the upper (f1) corner, single precision, in
    // the lanes x, y, z (and a spare lane).
    const __m128 f0 = _mm_sub_ps(point, _mm_cvtepi32_ps(lower));
    const __m128 f1 = _mm_sub_ps(point, _mm_cvtepi32_ps(_mm_add_epi32(lower, _mm_set1_epi32(1))));

    // Fade weights u, v and w, double precision.
    const __m128d uv = fade(_mm_cvtps_pd(f0));
    const __m128d w = fade(_mm_cvtps_pd(_mm_movehl_ps(f0, f0)));

    const int x0 = wrap(ix), x1 = wrap(ix + 1);
    const int y0 = wrap(iy), y1 = wrap(iy + 1);

    // Gradient index of corner (a, b, c): wrap(a + P[wrap(b + P[c])]). Every index is in 0 to
    // 255: the lattice coordinates are wrapped and the permutation holds 0 to 255, so each sum
    // is below 512 before it is taken modulo 256. The four inner lookups serve both x corners.
    const int* const p = permutation.data();
    // The first lookups start from the truncation of z, before it is known whether the cell is
    // the one below it: all three candidates are read and two of them chosen. The choice
    // depends on z alone, which UV noise keeps the same for every point of a level, so it is
    // as cheap when it is made by a branch as by a select.
    const int tz = _mm_cvtsi128_si32(_mm_shuffle_epi32(toward0, _MM_SHUFFLE(2, 2, 2, 2)));
    const bool zBelow = (_mm_movemask_ps(below) & 4) != 0;
    const int pzm = p[wrap(tz - 1)], pzt = p[wrap(tz)], pzp = p[wrap(tz + 1)];
    const int pz0 = zBelow ? pzm : pzt;
    const int pz1 = zBelow ? pzt : pzp;
    const int p00 = p[wrap(y0 + pz0)], p01 = p[wrap(y0 + pz1)];
    const int p10 = p[wrap(y1 + pz0)], p11 = p[wrap(y1 + pz1)];
    const Vector* const g = gradients.data();

    // Corner values, one corner per lane, in the order (y, z) = 00, 01, 10, 11: the four lower x
    // corners, then the four upper ones.
    const __m128 oy = _mm_shuffle_ps(_mm_unpacklo_ps(f0, f1), _mm_unpacklo_ps(f0, f1),
                                     _MM_SHUFFLE(3, 3, 2, 2));  // fy0 fy0 fy1 fy1
    const __m128 fz01 = _mm_unpackhi_ps(f0, f1);                // fz0 fz1 . .
    const __m128 oz = _mm_movelh_ps(fz01, fz01);                // fz0 fz1 fz0 fz1
    const __m128 n0 =
        dot(gatherRows(g[wrap(x0 + p00)], g[wrap(x0 + p01)], g[wrap(x0 + p10)], g[wrap(x0 + p11)]),
            _mm_shuffle_ps(f0, f0, _MM_SHUFFLE(0, 0, 0, 0)), oy, oz);
    const __m128 n1 =
        dot(gatherRows(g[wrap(x1 + p00)], g[wrap(x1 + p01)], g[wrap(x1 + p10)], g[wrap(x1 + p11)]),
            _mm_shuffle_ps(f1, f1, _MM_SHUFFLE(0, 0, 0, 0)), oy, oz);

    // Interpolation in double precision along x (cA and cB, cC and cD), then y (eA and eB),
    // then z.
    const __m128d u2 = _mm_unpacklo_pd(uv, uv);
    const __m128d v2 = _mm_unpackhi_pd(uv, uv);
    const __m128d cAB = lerp(u2, _mm_cvtps_pd(n0), _mm_cvtps_pd(n1));
    const __m128d cCD =
        lerp(u2, _mm_cvtps_pd(_mm_movehl_ps(n0, n0)), _mm_cvtps_pd(_mm_movehl_ps(n1, n1)));
    const __m128d eAB = lerp(v2, cAB, cCD);
    const __m128d eB = _mm_unpackhi_pd(eAB, eAB);
    return _mm_cvtsd_f64(_mm_add_sd(eAB, _mm_mul_sd(_mm_sub_sd(eB, eAB), w)));
}

void PerlinNoise::noise4(const NoiseParams& params, const double x[4], const double y[4],
                         const double z[4], double values[4]) const {
    // The scaled points, one per lane. A lane that cannot be evaluated is worked out at the
    // origin instead, so that its conversions stay in range, and its value replaced by +0.
    const __m128 scale = _mm_set1_ps(params.scale);
    __m128 px = scaledLanes(x, scale), py = scaledLanes(y, scale), pz = scaledLanes(z, scale);
    const __m128 evaluated =
        _mm_and_ps(_mm_and_ps(withinLimit(px), withinLimit(py)), withinLimit(pz));
    px = _mm_and_ps(px, evaluated);
    py = _mm_and_ps(py, evaluated);
    pz = _mm_and_ps(pz, evaluated);
    const AxisLanes ax = axisLanes(px), ay = axisLanes(py), az = axisLanes(pz);

    // The gradient index of each corner (a, b, c) in each lane, at a * 4 + b * 2 + c, as in
    // noise(): wrap(a + P[wrap(b + P[c])]). The loops over lanes and corners have fixed counts
    // and are unrolled (GCC's pragma, which Clang reads too), so that every choice between the
    // lower and the upper corner is made at compile time.
    alignas(16) int lattice[6][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[0]), ax.c0);
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[1]), ax.c1);
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[2]), ay.c0);
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[3]), ay.c1);
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[4]), az.c0);
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[5]), az.c1);
    const int* const p = permutation.data();
    const Vector* const g = gradients.data();
    alignas(16) int row[8][4];
#pragma GCC unroll 4
    for (int lane = 0; lane < 4; ++lane) {
        const int pz0 = p[lattice[4][lane]], pz1 = p[lattice[5][lane]];
        const int y0 = lattice[2][lane], y1 = lattice[3][lane];
        const int p00 = p[wrap(y0 + pz0)], p01 = p[wrap(y0 + pz1)];
        const int p10 = p[wrap(y1 + pz0)], p11 = p[wrap(y1 + pz1)];
        const int x0 = lattice[0][lane], x1 = lattice[1][lane];
        row[0][lane] = wrap(x0 + p00);
        row[1][lane] = wrap(x0 + p01);
        row[2][lane] = wrap(x0 + p10);
        row[3][lane] = wrap(x0 + p11);
        row[4][lane] = wrap(x1 + p00);
        row[5][lane] = wrap(x1 + p01);
        row[6][lane] = wrap(x1 + p10);
        row[7][lane] = wrap(x1 + p11);
    }

    // Corner values in single precision, a lane per point, interpolated along x at once in
    // double precision, two points at a time: cA to cD of each half. Then along y, then z.
    __m128d u[2], v[2], w[2];
    const __m128 fade0[3] = {ax.f0, ay.f0, az.f0};
    __m128d* const fades[3] = {u, v, w};
#pragma GCC unroll 3
    for (int axis = 0; axis < 3; ++axis) {
        fades[axis][0] = fade(_mm_cvtps_pd(fade0[axis]));
        fades[axis][1] = fade(_mm_cvtps_pd(_mm_movehl_ps(fade0[axis], fade0[axis])));
    }
    __m128d alongX[4][2];
#pragma GCC unroll 4
    for (int yz = 0; yz < 4; ++yz) {
        const __m128 oy = (yz & 2) ? ay.f1 : ay.f0;
        const __m128 oz = (yz & 1) ? az.f1 : az.f0;
        const int* const r0 = row[yz];
        const int* const r1 = row[4 + yz];
        const __m128 n0 = dot(gatherRows(g[r0[0]], g[r0[1]], g[r0[2]], g[r0[3]]), ax.f0, oy, oz);
        const __m128 n1 = dot(gatherRows(g[r1[0]], g[r1[1]], g[r1[2]], g[r1[3]]), ax.f1, oy, oz);
        alongX[yz][0] = lerp(u[0], _mm_cvtps_pd(n0), _mm_cvtps_pd(n1));
        alongX[yz][1] =
            lerp(u[1], _mm_cvtps_pd(_mm_movehl_ps(n0, n0)), _mm_cvtps_pd(_mm_movehl_ps(n1, n1)));
    }
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const __m128d eA = lerp(v[half], alongX[0][half], alongX[2][half]);
        const __m128d eB = lerp(v[half], alongX[1][half], alongX[3][half]);
        const __m128 kept =
            half ? _mm_unpackhi_ps(evaluated, evaluated) : _mm_unpacklo_ps(evaluated, evaluated);
        _mm_storeu_pd(values + 2 * half, _mm_and_pd(lerp(w[half], eA, eB), _mm_castps_pd(kept)));
    }
}

// On the plane x = 0 the point's x is 0 times the scale, whose cell is 0 with the offsets 0
// (or -0) and -1 and the fade weight 0 (or -0): noise() weights its upper x corners by that
// weight, lerp(u, a, b) = a + (b - a) * u, and a sum whose other term is a zero equals a in
// value, whatever the zero's sign. Likewise the x term of a lower corner's dot product,
// g.x times 0, and on the y axis the z terms and the lerp along z. IEEE sums, differences and
// products depend on their operands' values alone except for the sign of a zero result, so
// every step here gives noise()'s value, and its bits but for the sign of a zero.

double PerlinNoise::noiseAtZeroX(const NoiseParams& params, double y, double z) const {
    // The lanes as in noise(); the x lane is 0 times the scale, which evaluable() turns away
    // for a scale that is not finite, as noise() does.
    const __m128 xy = _mm_cvtpd_ps(_mm_setr_pd(0.0, y));
    const __m128 point =
        _mm_mul_ps(_mm_movelh_ps(xy, _mm_cvtpd_ps(_mm_set_sd(z))), _mm_set1_ps(params.scale));
    if (!evaluable(point)) return 0.0;

    const __m128i toward0 = _mm_cvttps_epi32(point);
    const __m128 below = belowTruncation(point, toward0);
    const __m128i lower = _mm_add_epi32(toward0, _mm_castps_si128(below));
    const int iy = _mm_cvtsi128_si32(_mm_shuffle_epi32(lower, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 f0 = _mm_sub_ps(point, _mm_cvtepi32_ps(lower));
    const __m128 f1 = _mm_sub_ps(point, _mm_cvtepi32_ps(_mm_add_epi32(lower, _mm_set1_epi32(1))));

    // Fade weights v and w, side by side.
    const __m128d vw = fade(_mm_cvtps_pd(_mm_shuffle_ps(f0, f0, _MM_SHUFFLE(3, 3, 2, 1))));

    const int y0 = wrap(iy), y1 = wrap(iy + 1);
    const int* const p = permutation.data();
    const int tz = _mm_cvtsi128_si32(_mm_shuffle_epi32(toward0, _MM_SHUFFLE(2, 2, 2, 2)));
    const bool zBelow = (_mm_movemask_ps(below) & 4) != 0;
    const int pzm = p[wrap(tz - 1)], pzt = p[wrap(tz)], pzp = p[wrap(tz + 1)];
    const int pz0 = zBelow ? pzm : pzt;
    const int pz1 = zBelow ? pzt : pzp;
    // The lower x corner is 0, so a corner's gradient index is the permutation's entry itself.
    const Vector* const g = gradients.data();
    const PlaneGradientLanes rows = gatherPlaneRows(g[p[wrap(y0 + pz0)]], g[p[wrap(y0 + pz1)]],
                                                    g[p[wrap(y1 + pz0)]], g[p[wrap(y1 + pz1)]]);

    // Corner values in the order (y, z) = 00, 01, 10, 11, as noise()'s lower x corners.
    const __m128 oy = _mm_shuffle_ps(_mm_unpacklo_ps(f0, f1), _mm_unpacklo_ps(f0, f1),
                                     _MM_SHUFFLE(3, 3, 2, 2));  // fy0 fy0 fy1 fy1
    const __m128 fz01 = _mm_unpackhi_ps(f0, f1);                // fz0 fz1 . .
    const __m128 oz = _mm_movelh_ps(fz01, fz01);                // fz0 fz1 fz0 fz1
    const __m128 n = _mm_add_ps(_mm_mul_ps(rows.y, oy), _mm_mul_ps(rows.z, oz));

    // cA to cD are the corner values themselves; then y (eA and eB), then z.
    const __m128d v2 = _mm_unpacklo_pd(vw, vw);
    const __m128d w = _mm_unpackhi_pd(vw, vw);
    const __m128d eAB = lerp(v2, _mm_cvtps_pd(n), _mm_cvtps_pd(_mm_movehl_ps(n, n)));
    const __m128d eB = _mm_unpackhi_pd(eAB, eAB);
    return _mm_cvtsd_f64(_mm_add_sd(eAB, _mm_mul_sd(_mm_sub_sd(eB, eAB), w)));
}

void PerlinNoise::noiseAtZeroX4(const NoiseParams& params, const double y[4], const double z[4],
                                double values[4]) const {
    // As noise4(), with the x lanes 0 times the scale.
    const __m128 scale = _mm_set1_ps(params.scale);
    const __m128 px = _mm_mul_ps(_mm_setzero_ps(), scale);
    __m128 py = scaledLanes(y, scale), pz = scaledLanes(z, scale);
    const __m128 evaluated =
        _mm_and_ps(_mm_and_ps(withinLimit(px), withinLimit(py)), withinLimit(pz));
    py = _mm_and_ps(py, evaluated);
    pz = _mm_and_ps(pz, evaluated);
    const AxisLanes ay = axisLanes(py), az = axisLanes(pz);

    // The gradient index of each corner (0, b, c) in each lane, at b * 2 + c.
    alignas(16) int lattice[4][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[0]), ay.c0);
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[1]), ay.c1);
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[2]), az.c0);
    _mm_store_si128(reinterpret_cast<__m128i*>(lattice[3]), az.c1);
    const int* const p = permutation.data();
    const Vector* const g = gradients.data();
    alignas(16) int row[4][4];
#pragma GCC unroll 4
    for (int lane = 0; lane < 4; ++lane) {
        const int pz0 = p[lattice[2][lane]], pz1 = p[lattice[3][lane]];
        const int y0 = lattice[0][lane], y1 = lattice[1][lane];
        row[0][lane] = p[wrap(y0 + pz0)];
        row[1][lane] = p[wrap(y0 + pz1)];
        row[2][lane] = p[wrap(y1 + pz0)];
        row[3][lane] = p[wrap(y1 + pz1)];
    }

    __m128d v[2], w[2];
    v[0] = fade(_mm_cvtps_pd(ay.f0));
    v[1] = fade(_mm_cvtps_pd(_mm_movehl_ps(ay.f0, ay.f0)));
    w[0] = fade(_mm_cvtps_pd(az.f0));
    w[1] = fade(_mm_cvtps_pd(_mm_movehl_ps(az.f0, az.f0)));
    __m128d corner[4][2];
#pragma GCC unroll 4
    for (int yz = 0; yz < 4; ++yz) {
        const __m128 oy = (yz & 2) ? ay.f1 : ay.f0;
        const __m128 oz = (yz & 1) ? az.f1 : az.f0;
        const int* const r = row[yz];
        const PlaneGradientLanes rows = gatherPlaneRows(g[r[0]], g[r[1]], g[r[2]], g[r[3]]);
        const __m128 n = _mm_add_ps(_mm_mul_ps(rows.y, oy), _mm_mul_ps(rows.z, oz));
        corner[yz][0] = _mm_cvtps_pd(n);
        corner[yz][1] = _mm_cvtps_pd(_mm_movehl_ps(n, n));
    }
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const __m128d eA = lerp(v[half], corner[0][half], corner[2][half]);
        const __m128d eB = lerp(v[half], corner[1][half], corner[3][half]);
        const __m128 kept =
            half ? _mm_unpackhi_ps(evaluated, evaluated) : _mm_unpacklo_ps(evaluated, evaluated);
        _mm_storeu_pd(values + 2 * half, _mm_and_pd(lerp(w[half], eA, eB), _mm_castps_pd(kept)));
    }
}

}  // namespace KivoUtils
