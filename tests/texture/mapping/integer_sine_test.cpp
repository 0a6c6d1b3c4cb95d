// integerSine against a correctly rounded model: small and huge integers, the ends of the
// 64-bit range, and integers very near a multiple of pi/2, where reduction errors show most.
#include "texture/mapping/integer_sine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

}  // namespace
