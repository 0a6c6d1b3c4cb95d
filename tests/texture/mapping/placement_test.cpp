// Placement: the tile random pair against the independent model, crop and place with their
// derivatives, tiling across negative tiles, jitter ranges, borders, and coordinates that
// cannot be tiled.
#include "texture/mapping/placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using KivoUtils::Vector;

// Returns the float's representation through memcpy, so comparing two results demands identical
// bits. Unlike ==, this tells 0.0 from -0.0 and lets a NaN match itself when its payload is the
// same.
std::uint32_t bits(float value) {
    std::uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// Sets only the type and the sector. The jitter and the tile switches are not assigned here;
// place() fills them in on top of this result.
Placement crop(float u, float v, float w, float h) {
    Placement p;
    p.placement_type = kPlacementCrop;
    p.u = u;
    p.v = v;
    p.w = w;
    p.h = h;
    return p;
}

// Takes the sector fields from crop() and then overwrites the type, so the assignment of
// placement_type has to come after that call.
Placement place(float u, float v, float w, float h, float jitter, int tileU, int tileV) {
    Placement p = crop(u, v, w, h);
    p.placement_type = kPlacementPlace;
    p.jitter = jitter;
    p.tile_u = tileU;
    p.tile_v = tileV;
    return p;
}

// Runs the placement on (x, y, 0.75) with the derivative (1, 1, 1).
struct Placed {
    bool valid;
    Vector uvw;
    Vector duvw;
};

// Starting from a derivative of 1 on each axis makes the returned derivative equal to the scale
// that was applied: w and h for crop, 1/w and 1/h for place. The last argument, true, asks for the
// derivative to be transformed as well.
Placed run(const Placement& p, float x, float y) {
    Placed r{false, Vector{x, y, 0.75f}, Vector{1.0f, 1.0f, 1.0f}};
    r.valid = applyPlacement(p, &r.uvw, &r.duvw, true);
    return r;
}

// Expected values from tests/texture/mapping/placement_model.py, as single-precision bit
// patterns; they must hold to the last bit on every build.
struct PairCase {
    int ix, iy;
    std::uint32_t r1, r2;
};
// The rows cover the origin, its negative neighbours, large indices and both ends of the int
// range. Tiles (0, 0) and (INT_MIN, INT_MIN) are expected to give the same pair, so distinct tiles
// do not imply distinct pairs.
constexpr PairCase kPairCases[] = {
    {0, 0, 0x3A81A808u, 0x3E95927Fu},
    {1, 0, 0x3EBF758Du, 0x3D5F4600u},
    {0, 1, 0x3D770B1Eu, 0x3F2570BCu},
    {-1, 0, 0x3D17A3F2u, 0x3F5BF283u},
    {0, -1, 0x3F7D8BE3u, 0x3EAAF11Eu},
    {-1, -1, 0x3F2C4DC4u, 0x3E7E53B8u},
    {3, -2, 0x3EA23C6Cu, 0x3F780794u},
    {-7, 12, 0x3E9E8E83u, 0x3E3B72E7u},
    {123, -456, 0x3E3BAAC8u, 0x3F05D392u},
    {100000, -99999, 0x3D4EB4C6u, 0x3F78FDCCu},
    {65536, 65536, 0x3F0F46F4u, 0x3EC86313u},
    {1000000007, 42, 0x3F132E90u, 0x3F1A2A07u},
    {2147483647, INT_MIN, 0x3E4A61B7u, 0x3F4406A2u},
    {INT_MIN, 2147483647, 0x3E1FDB0Du, 0x3F6446D5u},
    {INT_MIN, INT_MIN, 0x3A81A808u, 0x3E95927Fu},
};

TEST(TileRandomPair, MatchesTheModelToTheLastBit) {
    for (const PairCase& c : kPairCases) {
        const TilePair pair = tileRandomPair(c.ix, c.iy);
        EXPECT_EQ(bits(pair.r1), c.r1) << "r1 of tile (" << c.ix << ", " << c.iy << ")";
        EXPECT_EQ(bits(pair.r2), c.r2) << "r2 of tile (" << c.ix << ", " << c.iy << ")";
    }
}

TEST(TileRandomPair, IsTheSameForATileOnEveryCallAndThread) {
    // The 6400 reference pairs are computed on the main thread before any worker starts; after
    // that the workers only read them.
    std::vector<TilePair> first;
    for (int iy = -40; iy < 40; ++iy) {
        for (int ix = -40; ix < 40; ++ix) first.push_back(tileRandomPair(ix, iy));
    }
    // Each worker counts in its own element, and no EXPECT runs inside a worker. Distinct elements
    // of a vector<int> may be written concurrently without a lock; a vector<bool> would not allow
    // that.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the worker runs. The vectors
        // are captured by reference, so they must outlive the join below.
        threads.emplace_back([&, t] {
            // Repeating the walk also checks that a second and third query from the same thread
            // still give the first answer.
            for (int round = 0; round < 3; ++round) {
                std::size_t k = 0;
                for (int iy = -40; iy < 40; ++iy) {
                    // k advances together with ix and is never reset per row, so it follows the
                    // order in which the reference vector was filled. Changing either loop order
                    // alone would compare different tiles.
                    for (int ix = -40; ix < 40; ++ix, ++k) {
                        const TilePair p = tileRandomPair(ix, iy);
                        if (bits(p.r1) != bits(first[k].r1) || bits(p.r2) != bits(first[k].r2)) {
                            ++mismatches[t];
                        }
                    }
                }
            }
        });
    }
    // The join has to come before the counters are read: it ends the workers' writes and makes
    // them visible to this thread.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(JitteredOrigin, LiesInTheJitterRangeAndFallsBackToTheConfiguredOrigin) {
    // With w = h = 0.5 the sector can move by 1 - 0.5 = 0.5, which gives the range [0, 0.5)
    // checked below. The configured origin (0.1, 0.2) does not shift that range.
    const Placement jittered = place(0.1f, 0.2f, 0.5f, 0.5f, 1.0f, 1, 1);
    const Placement whole = place(0.1f, 0.2f, 1.0f, 1.0f, 1.0f, 1, 1);
    const Placement still = place(0.1f, 0.2f, 0.5f, 0.5f, 0.0f, 1, 1);
    // The extremes start at the opposite ends, so the first tile replaces both.
    float lowU = 1.0f, highU = 0.0f;
    for (int iy = -30; iy <= 30; ++iy) {
        for (int ix = -30; ix <= 30; ++ix) {
            const SectorOrigin o = jitteredOrigin(jittered, ix, iy);
            // The upper bound is exclusive: u' < 1 - w keeps u' + w inside the tile. ASSERT stops
            // at the first bad tile instead of reporting up to 3721 of them.
            ASSERT_TRUE(o.u >= 0.0f && o.u < 0.5f && o.v >= 0.0f && o.v < 0.5f)
                << "tile (" << ix << ", " << iy << "): " << o.u << ", " << o.v;
            lowU = std::fmin(lowU, o.u);
            highU = std::fmax(highU, o.u);
            // w = h = 1 leaves no room to move, whatever the jitter; jitter 0 does not move.
            for (const Placement& p : {whole, still}) {
                // Compared exactly, because without movement the configured origin must come back
                // unchanged, not recomputed with a rounding error.
                const SectorOrigin fixed = jitteredOrigin(p, ix, iy);
                ASSERT_EQ(fixed.u, 0.1f) << "tile (" << ix << ", " << iy << ")";
                ASSERT_EQ(fixed.v, 0.2f) << "tile (" << ix << ", " << iy << ")";
            }
        }
    }
    // The positions spread over the range rather than sitting at one spot.
    EXPECT_LT(lowU, 0.05f);
    EXPECT_GT(highU, 0.45f);
}

TEST(Placement, WholeTextureAndUnknownTypesLeaveUvwAndDerivativeAlone) {
    for (int type : {kPlacementWhole, 3, -1}) {
        // The sector and jitter are deliberately not neutral, so a type wrongly handled as crop or
        // place would show: crop, for instance, would turn x = 7.5 into 0.25 + 7.5 * 0.5 = 4.
        Placement p = place(0.25f, 0.25f, 0.5f, 0.5f, 1.0f, 1, 1);
        p.placement_type = type;
        const Placed r = run(p, 7.5f, -3.25f);
        EXPECT_TRUE(r.valid) << "type " << type;
        EXPECT_EQ(r.uvw.x, 7.5f) << "type " << type;
        EXPECT_EQ(r.uvw.y, -3.25f) << "type " << type;
        EXPECT_EQ(r.uvw.z, 0.75f) << "type " << type;
        EXPECT_EQ(r.duvw.x, 1.0f) << "type " << type;
        EXPECT_EQ(r.duvw.y, 1.0f) << "type " << type;
    }
}

// The expected outputs follow x' = u + x * w and y' = (1 - v - h) + y * h, so v is measured from
// the y = 1 side. With v = 0 and h = 0.5, y = 0 lands on 0.5 and y = 1 on 1.
struct CropCase {
    float x, y, u, v, w, h;
    std::uint32_t xOut, yOut;  // bit patterns
};
// From placement_model.py; the first three are exact by construction.
constexpr CropCase kCropCases[] = {
    {0.3f, 0.7f, 0.0f, 0.0f, 1.0f, 1.0f, 0x3E99999Au, 0x3F333333u},   // identity
    {0.0f, 0.0f, 0.25f, 0.0f, 0.5f, 0.5f, 0x3E800000u, 0x3F000000u},  // (0.25, 0.5)
    {1.0f, 1.0f, 0.25f, 0.0f, 0.5f, 0.5f, 0x3F400000u, 0x3F800000u},  // (0.75, 1.0)
    {0.30000001192092896f, 0.699999988079071f, 0.10000000149011612f, 0.30000001192092896f,
     0.30000001192092896f, 0.699999988079071f, 0x3E428F5Du, 0x3EFAE147u},
    {-2.5999999046325684f, 5.199999809265137f, 0.3499999940395355f, 0.05000000074505806f,
     0.44999998807907104f, 0.15000000596046448f, 0xBF51EB84u, 0x3FCA3D71u},
    // Here the sum in double precision and in single precision round apart.
    {1.0f, 1.0f, 0.20000000298023224f, 0.6000000238418579f, 0.30000001192092896f,
     0.30000001192092896f, 0x3F000000u, 0x3ECCCCCCu},
};

TEST(Placement, CropSqueezesTheUnitSquareIntoTheSector) {
    for (const CropCase& c : kCropCases) {
        const Placed r = run(crop(c.u, c.v, c.w, c.h), c.x, c.y);
        std::ostringstream at;
        // Nine significant digits are enough to identify a float uniquely, so a failing case can
        // be reproduced from its message.
        at << std::setprecision(9) << "(" << c.x << ", " << c.y << ") into u " << c.u << " v "
           << c.v << " w " << c.w << " h " << c.h;
        EXPECT_TRUE(r.valid) << at.str();
        EXPECT_EQ(bits(r.uvw.x), c.xOut) << at.str() << ": x " << r.uvw.x;
        EXPECT_EQ(bits(r.uvw.y), c.yOut) << at.str() << ": y " << r.uvw.y;
        EXPECT_EQ(r.uvw.z, 0.75f) << at.str();
        // An input derivative of 1 times w is exactly w, so no tolerance is needed; z has no
        // sector and keeps its 1.
        EXPECT_EQ(r.duvw.x, c.w) << at.str();
        EXPECT_EQ(r.duvw.y, c.h) << at.str();
        EXPECT_EQ(r.duvw.z, 1.0f) << at.str();
    }
    // The derivative is left alone when it is not asked for.
    Vector uvw{0.5f, 0.5f, 0.0f};
    // The sector halves both axes, so a derivative scaled by mistake would read 0.5 here.
    Vector duvw{1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(applyPlacement(crop(0.25f, 0.0f, 0.5f, 0.5f), &uvw, &duvw, false));
    EXPECT_EQ(duvw.x, 1.0f);
    EXPECT_EQ(duvw.y, 1.0f);
}

// xOut and yOut are compared only for points expected to be valid; elsewhere they are just zeros.
struct PlaceCase {
    float x, y;
    bool valid;
    float xOut, yOut;
};

TEST(Placement, PlaceMapsTheRectangleWithItsBordersInside) {
    // The rectangle spans 0.25 to 0.75 on both axes, and its borders count as inside: x = 0.75
    // gives (0.75 - 0.25) / 0.5 = 1. These numbers are exact in binary, so the results can be
    // compared with EXPECT_EQ.
    const Placement p = place(0.25f, 0.25f, 0.5f, 0.5f, 0.0f, 0, 0);
    const PlaceCase cases[] = {
        {0.5f, 0.5f, true, 0.5f, 0.5f},   {0.25f, 0.25f, true, 0.0f, 0.0f},
        {0.75f, 0.75f, true, 1.0f, 1.0f}, {0.25f, 0.75f, true, 0.0f, 1.0f},
        {0.2f, 0.5f, false, 0.0f, 0.0f},  {0.5f, 0.8f, false, 0.0f, 0.0f},
        {0.76f, 0.5f, false, 0.0f, 0.0f}, {0.5f, 0.2f, false, 0.0f, 0.0f},
        {1.5f, 0.5f, false, 0.0f, 0.0f},  // no tiling: the next tile is empty
    };
    for (const PlaceCase& c : cases) {
        const Placed r = run(p, c.x, c.y);
        EXPECT_EQ(r.valid, c.valid) << "at (" << c.x << ", " << c.y << ")";
        // A wrong validity has already been reported above; the coordinates mean something only
        // when both sides agree that the point is inside.
        if (!r.valid || !c.valid) continue;
        EXPECT_EQ(r.uvw.x, c.xOut) << "at (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(r.uvw.y, c.yOut) << "at (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(r.uvw.z, 0.75f);
        // The derivative is divided by (w, h, 1).
        EXPECT_EQ(r.duvw.x, 2.0f);
        EXPECT_EQ(r.duvw.y, 2.0f);
        EXPECT_EQ(r.duvw.z, 1.0f);
    }
}

TEST(Placement, TilingRepeatsTheRectangleAcrossNegativeTilesPerAxis) {
    // Tiling on both axes: every unit tile, negative ones included, holds the rectangle.
    const Placement both = place(0.25f, 0.25f, 0.5f, 0.5f, 0.0f, 1, 1);
    // Each coordinate sits in the middle of its tile, so it must map to 0.5. For -6.5 the tile is
    // floor(-6.5) = -7 and the rest is 0.5; truncating towards zero would leave -0.5 and miss the
    // rectangle.
    for (const float x : {0.5f, 3.5f, -0.5f, -6.5f}) {
        for (const float y : {0.5f, -1.5f, 2.5f}) {
            const Placed r = run(both, x, y);
            ASSERT_TRUE(r.valid) << "at (" << x << ", " << y << ")";
            EXPECT_EQ(r.uvw.x, 0.5f) << "at (" << x << ", " << y << ")";
            EXPECT_EQ(r.uvw.y, 0.5f) << "at (" << x << ", " << y << ")";
        }
    }
    // x = 3.1 leaves about 0.1, short of the rectangle's start at 0.25, while y = -1.5 leaves 0.5;
    // x alone rejects the point.
    EXPECT_FALSE(run(both, 3.1f, -1.5f).valid);  // outside the rectangle of its tile

    // One axis only: the other keeps its single rectangle.
    const Placement alongU = place(0.25f, 0.25f, 0.5f, 0.5f, 0.0f, 1, 0);
    EXPECT_TRUE(run(alongU, -2.5f, 0.5f).valid);
    // With tiling on v, y = -0.5 would wrap to 0.5 and be valid, so the refusal shows that v was
    // not tiled.
    EXPECT_FALSE(run(alongU, -2.5f, -0.5f).valid);
    const Placement alongV = place(0.25f, 0.25f, 0.5f, 0.5f, 0.0f, 0, 1);
    EXPECT_TRUE(run(alongV, 0.5f, -2.5f).valid);
    EXPECT_FALSE(run(alongV, -0.5f, -2.5f).valid);
}

// In the first row tile (0, 0) has r1 of about 0.000989 and r2 of about 0.29213. The origin
// becomes u' = r1 * jitter * (1 - w), about 0.000495, and v' about 0.14607. Then x' = (0.5 - u') /
// 0.5 is about 0.99901, and y' = (0.5 - (1 - v' - h)) / h is about 0.29213.
struct JitterCase {
    float x, y, u, v, w, h, jitter;
    int tileU, tileV;
    bool valid;
    std::uint32_t xOut, yOut;  // bit patterns
};
// From placement_model.py: the tile's pair moves the rectangle; tile indices come from the
// UVW before tiling.
constexpr JitterCase kJitterCases[] = {
    {0.5f, 0.5f, 0.25f, 0.25f, 0.5f, 0.5f, 1.0f, 1, 1, true, 0x3F7FBF2Cu, 0x3E959280u},
    {3.299999952316284f, -1.7000000476837158f, 0.25f, 0.25f, 0.5f, 0.5f, 1.0f, 1, 1, true,
     0x3E90F6C4u, 0x3F11A12Cu},
    {-5.599999904632568f, 7.5f, 0.0f, 0.0f, 0.30000001192092896f, 0.6000000238418579f, 0.75f, 1, 1,
     false, 0u, 0u},
    {-5.099999904632568f, 7.900000095367432f, 0.0f, 0.0f, 0.30000001192092896f, 0.6000000238418579f,
     0.75f, 1, 1, false, 0u, 0u},
    {0.6100000143051147f, 0.6000000238418579f, 0.10000000149011612f, 0.20000000298023224f,
     0.699999988079071f, 0.44999998807907104f, 0.5f, 0, 0, true, 0x3F5F080Eu, 0x3E944B51u},
    {0.6100000143051147f, 0.41999998688697815f, 0.10000000149011612f, 0.20000000298023224f,
     0.699999988079071f, 0.44999998807907104f, 0.5f, 0, 0, false, 0u, 0u},
    {12.199999809265137f, 0.800000011920929f, 0.0f, 0.0f, 0.25f, 0.25f, 1.0f, 1, 0, false, 0u, 0u},
    {2.700000047683716f, -0.30000001192092896f, 0.15000000596046448f, 0.05000000074505806f, 1.0f,
     1.0f, 1.0f, 1, 1, true, 0x3F0CCCCEu, 0x3F400000u},
    {0.30000001192092896f, 0.30000001192092896f, 0.20000000298023224f, 0.10000000149011612f,
     0.30000001192092896f, 0.699999988079071f, 0.0f, 0, 0, true, 0x3EAAAAABu, 0x3E124927u},
    // Here x - u' in single precision would round apart from the double-precision transform.
    {5.630000114440918f, -0.4099999964237213f, 0.0f, 0.0f, 0.699999988079071f, 0.699999988079071f,
     0.75f, 1, 1, true, 0x3F49B8C9u, 0x3EFA882Cu},
    {-5.730000019073486f, 7.679999828338623f, 0.0f, 0.0f, 0.44999998807907104f, 0.699999988079071f,
     1.0f, 1, 1, true, 0x3ED3B094u, 0x3F6A777Fu},
};

TEST(Placement, PlaceWithJitterMatchesTheModelToTheLastBit) {
    for (const JitterCase& c : kJitterCases) {
        const Placed r = run(place(c.u, c.v, c.w, c.h, c.jitter, c.tileU, c.tileV), c.x, c.y);
        std::ostringstream at;
        at << std::setprecision(9) << "(" << c.x << ", " << c.y << ") u " << c.u << " v " << c.v
           << " w " << c.w << " h " << c.h << " jitter " << c.jitter;
        ASSERT_EQ(r.valid, c.valid) << at.str();
        // Rows expected to be invalid hold 0u as outputs, which are not results to compare.
        if (!c.valid) continue;
        EXPECT_EQ(bits(r.uvw.x), c.xOut) << at.str() << ": x " << r.uvw.x;
        EXPECT_EQ(bits(r.uvw.y), c.yOut) << at.str() << ": y " << r.uvw.y;
    }
}

// Place would divide by the zero size and crop would flatten the square to a line, so both must
// report failure. A size of -0.0 counts as zero too, while the whole-texture type ignores the
// sector and stays valid.
TEST(Placement, ASectorWidthOrHeightOf0HasNoTransform) {
    const struct {
        Placement p;
        bool valid;
    } cases[] = {
        {crop(0.25f, 0.0f, 0.0f, 0.5f), false},
        {crop(0.25f, 0.0f, 0.5f, -0.0f), false},
        {place(0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0, 0), false},  // (0.5, 0.5) is on its border
        {place(0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0, 0), false},
        {Placement{kPlacementWhole, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.p, 0.5f, 0.5f).valid, c.valid)
            << "type " << c.p.placement_type << " w " << c.p.w << " h " << c.p.h;
    }
}

// The range has to be checked before the conversion, since converting an out-of-range float or a
// NaN to int is undefined in C++. The limits are not symmetric: -2^31 fits in an int, 2^31 does
// not.
TEST(Placement, TileIndexIsTheFloorWhereItFitsIn32Bits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float c;
        bool fits;
        int index;
    };
    const Case cases[] = {
        {0.0f, true, 0},
        {0.5f, true, 0},
        {-0.0f, true, 0},
        {-0.5f, true, -1},
        {-1.0f, true, -1},
        {-1.0000001f, true, -2},
        {3.5f, true, 3},
        {2147483520.0f, true, 2147483520},  // the largest float below 2^31
        {-2147483648.0f, true, INT_MIN},
        {2147483648.0f, false, 0},
        {-2147483904.0f, false, 0},  // the next float below -2^31
        {1e10f, false, 0},
        {inf, false, 0},
        {-inf, false, 0},
        {nan, false, 0},
    };
    for (const Case& c : cases) {
        // The marker value shows that a refused coordinate leaves the caller's index untouched,
        // not set to 0.
        int index = 12345;
        EXPECT_EQ(tileIndex(c.c, &index), c.fits) << "c " << std::setprecision(10) << c.c;
        EXPECT_EQ(index, c.fits ? c.index : 12345) << "c " << std::setprecision(10) << c.c;
    }
    // The place mode refuses what it cannot tile instead of converting it.
    const Placement p = place(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1, 1);
    EXPECT_FALSE(run(p, nan, 0.5f).valid);
    EXPECT_FALSE(run(p, 0.5f, inf).valid);
    // Finite, but below -2^31, so it is refused like the NaN and the infinity above.
    EXPECT_FALSE(run(p, -3e9f, 0.5f).valid);
    // The lowest index that fits still works: the coordinate is a whole number, so its rest is 0,
    // which lies on the included border of the full-size rectangle.
    EXPECT_TRUE(run(p, -2147483648.0f, 0.5f).valid);
}

}  // namespace
