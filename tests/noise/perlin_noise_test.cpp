// PerlinNoise: its tables, its values against an independent model and against a plain scalar
// evaluation over many points, lattice zeros, the period of 256, and the value of points that
// cannot be evaluated.
#include "noise/perlin_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

using KivoUtils::PerlinNoise;

std::uint64_t bits(double value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

NoiseParams withScale(float scale) {
    NoiseParams params;
    params.scale = scale;
    return params;
}

struct Point {
    float scale;
    double x, y, z;
};

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << std::setprecision(17) << "scale " << p.scale << " at (" << p.x << ", " << p.y
              << ", " << p.z << ")";
}

// The noise written out step by step in scalar code, one corner at a time, over the object's own
// tables: the yardstick for the optimised evaluation, which must give the same bits everywhere.
double plainNoise(const PerlinNoise& n, const NoiseParams& params, double x, double y, double z) {
    const float sx = static_cast<float>(x) * params.scale;
    const float sy = static_cast<float>(y) * params.scale;
    const float sz = static_cast<float>(z) * params.scale;
    const float limit = 2147483648.0f;
    if (!(std::fabs(sx) < limit && std::fabs(sy) < limit && std::fabs(sz) < limit)) return 0.0;

    const auto cell = [](float c) {
        const double d = c;
        return d < 0.0 ? static_cast<int>(d - 1.0 + 1e-9) : static_cast<int>(d);
    };
    const auto mod256 = [](int i) { return static_cast<int>(static_cast<unsigned>(i) & 255u); };
    const auto fade = [](double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); };
    const auto lerp = [](double t, double a, double b) { return a + (b - a) * t; };

    const int ix = cell(sx), iy = cell(sy), iz = cell(sz);
    const float fx0 = sx - static_cast<float>(ix), fx1 = sx - static_cast<float>(ix + 1);
    const float fy0 = sy - static_cast<float>(iy), fy1 = sy - static_cast<float>(iy + 1);
    const float fz0 = sz - static_cast<float>(iz), fz1 = sz - static_cast<float>(iz + 1);
    const double u = fade(fx0), v = fade(fy0), w = fade(fz0);
    const int x0 = mod256(ix), x1 = mod256(ix + 1);
    const int y0 = mod256(iy), y1 = mod256(iy + 1);
    const int z0 = mod256(iz), z1 = mod256(iz + 1);

    const auto corner = [&n, &mod256](int a, int b, int c, float ox, float oy, float oz) {
        const int h = mod256(a + n.permutation.at(mod256(b + n.permutation.at(c))));
        const KivoUtils::Vector& g = n.gradients.at(h);
        const float dot = (g.x * ox + g.y * oy) + g.z * oz;
        return static_cast<double>(dot);
    };
    const double cA = lerp(u, corner(x0, y0, z0, fx0, fy0, fz0), corner(x1, y0, z0, fx1, fy0, fz0));
    const double cB = lerp(u, corner(x0, y0, z1, fx0, fy0, fz1), corner(x1, y0, z1, fx1, fy0, fz1));
    const double cC = lerp(u, corner(x0, y1, z0, fx0, fy1, fz0), corner(x1, y1, z0, fx1, fy1, fz0));
    const double cD = lerp(u, corner(x0, y1, z1, fx0, fy1, fz1), corner(x1, y1, z1, fx1, fy1, fz1));
    return lerp(w, lerp(v, cA, cC), lerp(v, cB, cD));
}

class PerlinNoiseTest : public ::testing::Test {
protected:
    double at(const Point& p) const { return noise.noise(withScale(p.scale), p.x, p.y, p.z); }

    const PerlinNoise noise;
};

TEST_F(PerlinNoiseTest, TablesHaveTheirSizesUnitGradientsAndTheFixedRows) {
    ASSERT_EQ(noise.permutation.size(), 256u);
    ASSERT_EQ(noise.gradients.size(), 256u);

    std::vector<int> seen(256, 0);
    for (int p : noise.permutation) {
        ASSERT_TRUE(p >= 0 && p < 256) << "entry " << p;
        ++seen[p];
    }
    for (int i = 0; i < 256; ++i) EXPECT_EQ(seen[i], 1) << "value " << i;
    EXPECT_EQ(noise.permutation.front(), 160);
    EXPECT_EQ(noise.permutation.back(), 128);

    for (int i = 0; i < 256; ++i) {
        const KivoUtils::Vector& g = noise.gradients[i];
        const double length = std::sqrt(double(g.x) * g.x + double(g.y) * g.y + double(g.z) * g.z);
        EXPECT_NEAR(length, 1.0, 1e-6) << "row " << i;
    }

    // Rows that every renderer sharing this noise has; the rest are ours to choose.
    struct Row {
        int index;
        float x, y, z;
    };
    const Row fixedRows[] = {
        {0, -0.215150f, -0.946627f, -0.240017f}, {1, -0.779977f, -0.409386f, -0.473328f},
        {2, 0.498366f, -0.800667f, 0.332512f},   {3, 0.311809f, 0.601349f, -0.735632f},
        {4, -0.642835f, 0.593137f, 0.484718f},   {5, 0.090194f, 0.471628f, -0.877173f},
        {6, 0.003139f, 0.780401f, 0.625272f},    {7, -0.839849f, 0.163792f, -0.517519f},
        {255, 0.707417f, 0.644714f, 0.289663f},
    };
    for (const Row& r : fixedRows) {
        const KivoUtils::Vector& g = noise.gradients[r.index];
        EXPECT_TRUE(g.x == r.x && g.y == r.y && g.z == r.z) << "row " << r.index;
    }
}

// Values of tests/noise/noise_model.py, which emulates the single- and double-precision steps
// independently of this code; they must hold to the last bit on every build.
TEST_F(PerlinNoiseTest, MatchesTheModelToTheLastBit) {
    struct Golden {
        Point point;
        double value;
    };
    const Golden golden[] = {
        // spread
        {{1.0f, 0.1, 0.2, 0.3}, 0.09009634999630059},
        {{1.0f, 1.5, 2.25, -3.75}, -0.20686153615821468},
        {{1.0f, -0.3, -1.7, -2.9}, 0.3352476504734243},
        {{1.0f, 12.34, 56.78, 90.12}, -0.29562217685594466},
        {{1.0f, -123.456, 78.9, -0.001}, -0.24751202055172994},
        {{1.0f, 255.9, 255.99, 0.5}, 0.08640240156528767},
        {{1.0f, 100.5, -200.25, 300.125}, 0.008739824349241587},
        // plane x = 0, as UV noise asks
        {{1.0f, 0.0, 0.3, 0.0}, -0.06817010154439644},
        {{1.0f, 0.0, 0.73, 0.0}, 0.12534053167763848},
        {{1.0f, 0.0, 1.9, 0.5}, -0.33535383624543},
        {{1.0f, 0.0, -0.42, 2.5}, -0.07707737604689827},
        {{1.0f, 0.0, 7.77, -3.3}, 0.16943305196875608},
        // next to a cell boundary
        {{1.0f, 1.0000001, 0.5, 0.5}, 0.13802462071180344},
        {{1.0f, 0.9999999, 0.5, 0.5}, 0.13802465796470642},
        {{1.0f, -1.0000001, 0.5, 0.5}, 0.21809622645378113},
        {{1.0f, -0.9999999, 0.5, 0.5}, 0.218096025288105},
        {{1.0f, 0.25, 255.99998, 0.75}, 0.1406844354400646},
        {{1.0f, 0.25, 0.75, 256.00003}, 0.22712196521118427},
        // on a cell boundary
        {{1.0f, 3.0, 0.5, 0.25}, 0.031007993187813554},
        {{1.0f, -3.0, 0.5, 0.25}, 0.08943373073998373},
        {{1.0f, 0.5, -256.0, 0.25}, 0.24661395348084625},
        // cell rule: -0.5 lies in cell -1 with offset 0.5
        {{1.0f, -0.5, 0.0, 0.0}, -0.33414649963378906},
        {{1.0f, 0.3, -0.5, 0.6}, 0.21542961776728228},
        {{1.0f, 0.0, 0.0, -0.5}, -0.15587050467729568},
        // cell rule: -1e-10 lies in cell 0 with offset -1e-10
        {{1.0f, -1e-10, 0.0, 0.0}, -5.303480224427837e-11},
        {{1.0f, 0.0, -1e-10, 0.0}, 6.230749943769709e-11},
        {{1.0f, 0.0, 2.0, -1e-10}, 9.71660044091216e-11},
        {{1.0f, -1e-10, -1e-10, -1e-10}, -4.821720453462852e-11},
        // scale
        {{0.3700000047683716f, 1.3, -2.6, 3.9}, -0.04117513830978606},
        {{4.5f, 0.11, 0.22, -0.33}, 0.484473636706721},
        {{0.3333333432674408f, 10.0, 20.0, -30.0}, -0.13919144628894212},
        {{1000.0f, 0.0012345, -0.5, 0.25}, 0.018444203785524027},
        {{0.0010000000474974513f, 1234.5, -6789.1, 42.0}, 0.19006995772349436},
        {{-1.5f, 0.4, 0.8, 1.2}, 0.06306948751104482},
        {{2.0f, 0.0, 0.35, 0.6}, -0.22378814904963448},
        // inside the evaluated range
        {{1.0f, 2147483520.0, 0.3, 0.7}, -0.29286930630010616},
        {{1.0f, -2147483520.0, 0.3, 0.7}, 0.09995362968743303},
        {{1.0f, 0.3, 0.7, 16777217.0}, 0.2223350052652988},
        {{1000000.0f, 2000.0, 0.00012345, -0.00067891}, -0.4475434150511422},
        // pseudo-random
        {{1.0f, -46.0745, 5.6445, 89.0156}, 0.010120652518235842},
        {{1.0f, -70.282, 177.2686, 0.3068}, -0.06159720678905208},
        {{1.0f, 32.3612, -260.7484, 203.8357}, -0.4214942607083664},
        {{1.0f, -180.936, 147.4596, 21.4546}, -0.11434640372434178},
        {{1.0f, 170.2101, -109.7704, -153.8512}, 0.07508683123493139},
        {{1.0f, 149.9531, -45.2782, 43.2866}, 0.29227888337212876},
        {{1.0f, 73.5796, -178.063, 219.5293}, -0.11072052656775419},
        {{1.0f, 287.773, 29.8516, 72.9649}, -0.17355432650172675},
        {{0.0625f, 160.9258, 250.2697, 114.8373}, -0.3081681818907647},
        {{0.0625f, -81.2937, -175.6382, -35.9022}, 0.2045914935469438},
        {{0.0625f, -282.7438, 164.9155, -182.0048}, -0.11471980308730942},
        {{0.0625f, 270.1815, 214.9374, 123.7932}, -0.007893355059184759},
    };
    for (const Golden& g : golden) {
        const double value = at(g.point);
        EXPECT_EQ(bits(value), bits(g.value))
            << g.point << ": " << std::setprecision(17) << value << ", model " << g.value;
    }
}

// Coordinates of every kind: ordinary ones on both sides of 0, points a few units in the last
// place from a lattice plane or within 1e-9 below one, coordinates from 2^22 up to the
// evaluated limit, and arbitrary bit patterns (subnormals, infinities and NaN among them).
class HardCoordinates {
public:
    static constexpr int kKinds = 5;

    double operator()(int kind) {
        switch (kind) {
            case 0:
                return ordinary(random);
            case 1: {  // a few float steps from a lattice plane
                float c = static_cast<float>(lattice(random));
                const int steps = ulps(random);
                const float inf = std::numeric_limits<float>::infinity();
                for (int i = 0; i < std::abs(steps); ++i)
                    c = std::nextafter(c, steps < 0 ? -inf : inf);
                return c;
            }
            case 2:  // just below a lattice plane, within or just beyond the 1e-9 allowance
                return static_cast<double>(lattice(random) % 4) - nearBelow(random);
            case 3: {  // large magnitudes, integers and not
                const double m = std::exp2(exponent(random)) * (1.0 - 1e-7);
                return (anyBits(random) & 1u) != 0 ? -m : m;
            }
            default: {
                const std::uint32_t b = anyBits(random);
                float f;
                std::memcpy(&f, &b, sizeof f);
                return f;
            }
        }
    }
    double ordinaryValue() { return ordinary(random); }

private:
    std::mt19937_64 random{20240611};
    std::uniform_real_distribution<double> ordinary{-300.0, 300.0};
    std::uniform_int_distribution<int> lattice{-(1 << 20), 1 << 20};
    std::uniform_int_distribution<int> ulps{-4, 4};
    std::uniform_real_distribution<double> nearBelow{0.0, 2e-9};
    std::uniform_real_distribution<double> exponent{22.0, 31.0};
    std::uniform_int_distribution<std::uint32_t> anyBits;
};

const float kScales[] = {1.0f, 0.0625f, 0.37f, 4.5f, -1.5f, 1000.0f};

// The evaluation against the plain one over a million points of every kind, each at several
// scales.
TEST_F(PerlinNoiseTest, MatchesAPlainEvaluationEverywhere) {
    HardCoordinates coordinate;
    int evaluated = 0;
    for (int i = 0; i < 1000000; ++i) {
        // Mostly one kind per point; every eighth point mixes kinds across the axes.
        const int kind = i % HardCoordinates::kKinds;
        const bool mixed = i % 8 == 7;
        const Point p{kScales[(i / 5) % std::size(kScales)], coordinate(kind),
                      coordinate(mixed ? (kind + 1) % 5 : kind),
                      coordinate(mixed ? (kind + 2) % 5 : kind)};
        const double expected = plainNoise(noise, withScale(p.scale), p.x, p.y, p.z);
        if (expected != 0.0) ++evaluated;
        ASSERT_EQ(bits(at(p)), bits(expected))
            << p << ": " << std::setprecision(17) << at(p) << ", plain " << expected;
    }
    // Most points lie inside the evaluated range and off the lattice.
    EXPECT_GT(evaluated, 500000);

    // Scaled coordinates where the cell rule turns: either side of -1e-9 (the float nearest it
    // is the first in cell -1), and integers on either side of -2^24, from where the 1e-9 is lost
    // to rounding and an integer counts as the cell below it. Each on every axis.
    const float edges[] = {
        -0.0f,        -0x1p-149f,   -0x1.12e0bcp-30f, -0x1.12e0bep-30f, -0x1.12e0c0p-30f,
        -1.0f,        -8388607.0f,  -8388608.0f,      -8388609.0f,      -16777215.0f,
        -16777216.0f, -16777218.0f, 16777216.0f,      -2147483520.0f};
    for (float edge : edges) {
        for (int i = 0; i < 300; ++i) {
            double c[3] = {coordinate.ordinaryValue(), coordinate.ordinaryValue(),
                           coordinate.ordinaryValue()};
            c[i % 3] = edge;
            const Point p{1.0f, c[0], c[1], c[2]};
            ASSERT_EQ(bits(at(p)), bits(plainNoise(noise, withScale(1.0f), p.x, p.y, p.z))) << p;
        }
    }
}

// Four points at once give each point's own value, whatever the other lanes hold: points of
// every kind side by side, evaluable ones next to ones that are not, and the plane x = 0 with
// the levels of UV noise (one coordinate at doubling frequencies).
TEST_F(PerlinNoiseTest, FourPointsAtOnceGiveEachPointsOwnValue) {
    HardCoordinates coordinate;
    std::mt19937 pick(7);
    for (int i = 0; i < 250000; ++i) {
        const NoiseParams params =
            withScale(kScales[static_cast<std::size_t>(i) % std::size(kScales)]);
        double x[4], y[4], z[4];
        for (int lane = 0; lane < 4; ++lane) {
            const int kind = static_cast<int>(pick() % HardCoordinates::kKinds);
            const bool mixed = pick() % 4 == 0;
            x[lane] = coordinate(kind);
            y[lane] = coordinate(mixed ? (kind + 1) % 5 : kind);
            z[lane] = coordinate(mixed ? (kind + 2) % 5 : kind);
        }
        if (i % 3 == 0) {  // as UV noise asks: x = 0, y and z doubling from lane to lane
            const auto c = static_cast<float>(y[0]), phase = static_cast<float>(z[0]);
            for (int lane = 0; lane < 4; ++lane) {
                const float f = static_cast<float>(1 << lane);
                x[lane] = 0.0;
                y[lane] = static_cast<double>(c * f);
                z[lane] = static_cast<double>((i % 2 ? phase : 0.0f) * f);
            }
        }
        double values[4];
        noise.noise4(params, x, y, z, values);
        for (int lane = 0; lane < 4; ++lane) {
            const double expected = noise.noise(params, x[lane], y[lane], z[lane]);
            ASSERT_EQ(bits(values[lane]), bits(expected))
                << Point{params.scale, x[lane], y[lane], z[lane]} << " in lane " << lane << ": "
                << std::setprecision(17) << values[lane] << ", alone " << expected;
        }
    }
}

// noise(params, 0, y, z) and noise(params, 0, y, 0) as the evaluations on the plane x = 0 and on
// the y axis give them: the same value, and the same bits unless it is a zero; on the plane also
// four points at a time, each lane as the point alone. Points of every kind, scales that are not
// finite among them, and the levels of UV noise (one coordinate at doubling frequencies).
TEST_F(PerlinNoiseTest, ThePlaneXZeroAndTheYAxisGiveTheNoiseThere) {
    HardCoordinates coordinate;
    const float inf = std::numeric_limits<float>::infinity();
    const float scales[] = {1.0f,    0.0625f, 0.37f, 4.5f, -1.5f,
                            1000.0f, 0.0f,    inf,   -inf, std::numeric_limits<float>::quiet_NaN()};
    const auto same = [](double value, double expected) {
        return value == expected && (expected == 0.0 || bits(value) == bits(expected));
    };
    std::mt19937 pick(11);
    int nonZero = 0;
    for (int i = 0; i < 250000; ++i) {
        // Scales that are not finite in one case of 16, where every value is 0.
        const std::size_t s = pick() % (i % 16 == 0 ? std::size(scales) : 6);
        const NoiseParams params = withScale(scales[s]);
        double y[4], z[4];
        for (int lane = 0; lane < 4; ++lane) {
            const int kind = static_cast<int>(pick() % HardCoordinates::kKinds);
            y[lane] = coordinate(kind);
            z[lane] = i % 4 == 0 ? 0.0 : coordinate(pick() % 4 == 0 ? (kind + 1) % 5 : kind);
        }
        if (i % 3 == 0) {
            const auto c = static_cast<float>(y[0]), phase = static_cast<float>(z[0]);
            for (int lane = 0; lane < 4; ++lane) {
                const float f = static_cast<float>(1 << lane);
                y[lane] = static_cast<double>(c * f);
                z[lane] = static_cast<double>(phase * f);
            }
        }
        double plane[4];
        noise.noiseAtZeroX4(params, y, z, plane);
        for (int lane = 0; lane < 4; ++lane) {
            const double expected = noise.noise(params, 0.0, y[lane], z[lane]);
            const double alone = noise.noiseAtZeroX(params, y[lane], z[lane]);
            if (expected != 0.0) ++nonZero;
            ASSERT_TRUE(same(alone, expected) && bits(plane[lane]) == bits(alone))
                << Point{params.scale, 0.0, y[lane], z[lane]} << " in lane " << lane << ": "
                << std::setprecision(17) << alone << ", four at once " << plane[lane] << ", noise "
                << expected;
            const double onAxis = noise.noise(params, 0.0, y[lane], 0.0);
            const double axisAlone = noise.noiseOnYAxis(params, y[lane]);
            ASSERT_TRUE(same(axisAlone, onAxis))
                << Point{params.scale, 0.0, y[lane], 0.0} << ": " << std::setprecision(17)
                << axisAlone << ", noise " << onAxis;
        }
    }
    EXPECT_GT(nonZero, 400000);
}

TEST_F(PerlinNoiseTest, ZeroAtLatticePoints) {
    const Point lattice[] = {
        {1.0f, 0.0, 0.0, 0.0},
        {1.0f, 1.0, 2.0, 3.0},
        {1.0f, -1.0, -7.0, 255.0},
        {1.0f, 256.0, -256.0, 1000.0},
        {1.0f, -123456.0, 98765.0, -4096.0},
        {0.5f, 4.0, -6.0, 10.0},
        {0.25f, 8.0, -12.0, 400.0},
        {2.0f, 0.5, -1.5, 3.5},
        {-3.0f, 1.0, -2.0, 5.0},
        {1.0f, 2147483520.0, -2147483520.0, 16777216.0},
    };
    for (const Point& p : lattice) EXPECT_EQ(at(p), 0.0) << p;
    // On the y axis too, up to the largest cells below 2^31, whose corners' sums with a
    // permutation entry lie beyond the int range unless they are wrapped first.
    for (const float y : {2147483520.0f, -2147483520.0f, 2147483392.0f, -2147483392.0f}) {
        for (const float scale : {1.0f, -1.0f}) {
            EXPECT_EQ(noise.noiseOnYAxis(withScale(scale), y), 0.0) << y << " at scale " << scale;
        }
    }
}

TEST_F(PerlinNoiseTest, RepeatsEvery256AlongEachAxis) {
    // Dyadic coordinates, so that a shift by the period loses no bits in single precision.
    const Point points[] = {
        {1.0f, 0.375, 1.625, -3.25},
        {1.0f, -0.625, 0.125, 2.875},
        {1.0f, 100.5, -7.75, 0.0625},
        {0.5f, 0.75, -5.25, 9.5},  // period 512 before scaling
    };
    for (const Point& p : points) {
        const double value = at(p);
        ASSERT_NE(value, 0.0) << p;
        const double period = 256.0 / p.scale;
        for (double shift : {period, -period}) {
            const Point shifted[] = {{p.scale, p.x + shift, p.y, p.z},
                                     {p.scale, p.x, p.y + shift, p.z},
                                     {p.scale, p.x, p.y, p.z + shift}};
            for (const Point& q : shifted) EXPECT_EQ(bits(at(q)), bits(value)) << q;
        }
    }
}

// A point whose scaled coordinates are not all finite and below 2^31 in magnitude has the
// value +0, the lattice value, and never reaches an integer conversion. The largest values on
// the evaluated side of the bound are in the golden table above.
TEST_F(PerlinNoiseTest, PointsThatCannotBeEvaluatedGiveZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Point points[] = {
        {inf, 0.0, 0.5, 0.25},  // a UV noise size of 0: 0 times an infinite scale is NaN
        {inf, 0.3, 0.5, 0.25},
        {-inf, 0.3, 0.5, 0.25},
        {std::numeric_limits<float>::quiet_NaN(), 0.3, 0.5, 0.25},
        {1.0f, 0.3, nan, 0.25},
        {1.0f, 0.3, 0.5, -std::numeric_limits<double>::infinity()},
        {1.0f, 1e300, 0.5, 0.25},  // beyond single precision: an infinity once converted
        {1.0f, 0.3, 0.5, std::numeric_limits<float>::max()},
        {1.0f, 2147483648.0, 0.5, 0.25},  // exactly 2^31
        {1.0f, 0.3, -2147483648.0, 0.25},
        {1.0f, 0.3, 0.5, 3e9},
        {1e6f, 0.3, 5000.0, 0.25},  // in range before scaling, 5e9 after
    };
    for (const Point& p : points) EXPECT_EQ(bits(at(p)), bits(0.0)) << p;
}

}  // namespace
