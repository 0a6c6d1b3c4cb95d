// integerSine against a correctly rounded model: small and huge integers, the ends of the
// 64-bit range, and integers very near a multiple of pi/2, where reduction errors show most.
#include "texture/mapping/integer_sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

std::int64_t orderedBits(double value) {
    std::int64_t b;
    std::memcpy(&b, &value, sizeof b);
    // Doubles of one sign are ordered like their bit patterns; mirror the negative ones.
    return b < 0 ? INT64_MIN - b : b;
}

// From tests/texture/mapping/integer_sine_model.py: sin(q) rounded correctly. The platform's
// sine and cosine evaluate the reduced argument, so one unit in the last place is allowed.
struct SineCase {
    std::int64_t q;
    std::uint64_t bits;
};
constexpr SineCase kSineCases[] = {
    {1ll, 0x3FEAED548F090CEEull},
    {-1ll, 0xBFEAED548F090CEEull},
    {2ll, 0x3FED18F6EAD1B446ull},
    {3ll, 0x3FC210386DB6D55Bull},
    {710ll, 0x3F0F9BD0303F6FAFull},
    {1000003ll, 0x3FDEA2C81FF67EF2ull},
    {140737488355327ll, 0x3FE9BF9D4C58FBDEull},
    {-140737488355328ll, 0x3FB09C493C272925ull},
    {9007199254740992ll, 0xBFEB2A66C8F35586ull},
    {4611686018427400249ll, 0x3FE41CB81D240D12ull},
    {9223372036854775807ll, 0x3FE0F881AA0A9A21ull},
    {INT64_MIN, 0xBFEFFF6DFD42DC54ull},
    {74357078147863ll, 0xBFF0000000000000ull},
    {139755218526789ll, 0xBD0023835BD45536ull},
    {-74357078147863ll, 0x3FF0000000000000ull},
    {-139755218526789ll, 0x3D0023835BD45536ull},
    {2646693125139304345ll, 0x3BCC0FF8FFA63669ull},
    {77470551502135ll, 0x3FD0F1C5597ACAE6ull},
    {44572341993569ll, 0xBFC746FEB6F422FFull},
    {128725736968636ll, 0xBFD3D964C5C1BEA7ull},
    {51679862514450ll, 0x3FEFDCDEC73D23D6ull},
};

TEST(IntegerSine, IsWithinOneUnitInTheLastPlaceOfTheCorrectlyRoundedSine) {
    for (const SineCase& c : kSineCases) {
        double expected;
        std::memcpy(&expected, &c.bits, sizeof expected);
        const double s = integerSine(c.q);
        const std::int64_t distance = orderedBits(s) - orderedBits(expected);
        EXPECT_TRUE(distance >= -1 && distance <= 1)
            << "q " << c.q << ": " << s << " against " << expected << ", " << distance
            << " units apart";
    }
    EXPECT_EQ(integerSine(0), 0.0);
}

std::uint32_t upperWord(double value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return static_cast<std::uint32_t>(b >> 32);
}

// Pseudo-random arguments of the tile hash's range, |q| <= 2^47.
std::vector<std::int64_t> hashArguments(int count) {
    std::vector<std::int64_t> qs;
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < count; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        qs.push_back(static_cast<std::int64_t>(s) >> 16);
    }
    return qs;
}

// The interplay of the bounded sine with the exact reduction: the upper word must be the exact
// one everywhere, also where the bounded value lies a few units from a carry into that word.
TEST(IntegerSineHighWord, IsTheUpperWordOfIntegerSine) {
    // The fast sine of these is within a few hundred units of the exact one, but on the other
    // side of a carry into the upper word (found by search, the last two for the fixed-point
    // reduction): only the fallback is right.
    constexpr std::int64_t kNearCarry[] = {105764321589345ll, -75408163411346ll,  -79849575775941ll,
                                           -10857268678186ll, -121851753110092ll, 86268465554571ll,
                                           -122164918405247ll};
    std::vector<std::int64_t> qs = hashArguments(200000);
    qs.insert(qs.end(), std::begin(kNearCarry), std::end(kNearCarry));
    for (const SineCase& c : kSineCases) qs.push_back(c.q);
    qs.push_back(0);
    for (std::int64_t q : qs) {
        ASSERT_EQ(integerSineHighWord(q), upperWord(integerSine(q))) << "q " << q;
    }
}

TEST(BoundedSine, StaysWithinItsBoundOrDeclinesAsDoesTheSineOfSmallArguments) {
    constexpr double kBound = 0x1p-42;
    for (std::int64_t q : hashArguments(100000)) {
        double s;
        if (!boundedSine(static_cast<double>(q), &s)) continue;
        const double exact = integerSine(q);
        ASSERT_LE(std::fabs(s - exact), kBound * std::fabs(exact)) << "q " << q;
    }
    // The seed's arguments: angles below 713.15, against the platform's sine.
    for (int i = 0; i < 100000; ++i) {
        const double x = i * 0.0071314155;
        double s;
        if (!boundedSine(x, &s)) continue;
        ASSERT_LE(std::fabs(s - std::sin(x)), kBound * std::fabs(std::sin(x))) << "x " << x;
    }
    // The seed's angles again, through the reduction for small arguments, whose bound is
    // absolute; it declines beyond 1024.
    for (int i = 0; i < 100000; ++i) {
        const double x = i * 0.0102400001 - 0.5;
        double s;
        ASSERT_TRUE(smallArgumentSine(x, &s)) << "x " << x;
        ASSERT_LE(std::fabs(s - std::sin(x)), 0x1p-44) << "x " << x;
    }
    double s;
    EXPECT_FALSE(smallArgumentSine(1024.5, &s));
    EXPECT_FALSE(smallArgumentSine(std::nan(""), &s));
    EXPECT_FALSE(boundedSine(0.0, &s));
    EXPECT_FALSE(boundedSine(139755218526789.0, &s)) << "a sine of 1e-14 is out of its bound";
    EXPECT_FALSE(boundedSine(0x1p47 + 1.0, &s)) << "beyond its range";
    EXPECT_FALSE(boundedSine(std::nan(""), &s));
    EXPECT_TRUE(boundedSine(0x1p47, &s));
}

// From mpmath at 500 bits, rounded to nearest: the sine of the seed's angles. The first eight
// are angles where sin(x) * (2^24 - 1) lies next to an integer and the sine next to the
// midpoint between two doubles (found by tests/texture/mapping/sine_proof.cpp), where glibc's
// sine rounds the other way; then angles at multiples of pi/2, the seed's range and tiny ones.
constexpr struct {
    double x;
    std::uint64_t bits;
} kRoundedSineCases[] = {
    {0x1.09516d981b815p-1, 0x3FDFB344DFB344DFull},  {0x1.20b9115ff6df4p+1, 0x3FE8C8CF78C8CF79ull},
    {0x1.2dd24713ec1b8p-1, 0x3FE1CA4551CA4551ull},  {0x1.304748c7c2ee7p+1, 0x3FE625D17625D175ull},
    {0x1.31ad03aa5c102p+1, 0x3FE5E4EE35E4EE35ull},  {0x1.379f2c4e0653bp+6, 0x3FE2F72E12F72E13ull},
    {0x1.3d33844ff3d6bp+6, 0xBFE60E92560E9257ull},  {0x1.61bc7f88ee541p+9, 0xBFE271B9D271B9D3ull},
    {0x1.921fb54442d18p+0, 0x3FF0000000000000ull},  {0x1.921fb54442d18p+1, 0x3CA1A62633145C07ull},
    {0x1.2d97c7f3321d2p+2, 0xBFF0000000000000ull},  {0x1.921fb54442d18p+2, 0xBCB1A62633145C07ull},
    {0x1.64921dbb873fcp+9, 0x3D30D329EFA586CDull},  {0x1.64921e6200000p+9, 0xBEF4CF1806ECEF9Full},
    {0x1.6300000000000p+8, 0xBEFF9BD0307D1DE3ull},  {0x1.6300000000000p+9, 0x3F0F9BD0303F6FAFull},
    {0x1.0000000000000p-1, 0x3FDEAEE8744B05F0ull},  {-0x1.0000000000000p+0, 0xBFEAED548F090CEEull},
    {0x1.0000000000000p-30, 0x3E10000000000000ull}, {0x1.56e1fc2f8f359p-997, 0x01A56E1FC2F8F359ull},
};

TEST(RoundedSine, IsTheCorrectlyRoundedSineOfTheSeedsAngles) {
    for (const auto& c : kRoundedSineCases) {
        const double s = roundedSine(c.x);
        std::uint64_t b;
        std::memcpy(&b, &s, sizeof b);
        EXPECT_EQ(b, c.bits) << "x " << c.x << ": " << s;
    }
    // Beyond its range, and NaN, it answers 0.
    for (double x : {1024.5, -2048.0, std::nan("")}) EXPECT_EQ(roundedSine(x), 0.0) << "x " << x;
    EXPECT_NE(roundedSine(1024.0), 0.0);
}

}  // namespace
