// Gradients through the loaded plug-in: finite differences of the intensity, at points that
// are always finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/bitmap/bitmap_host_fixture.h"

namespace bitmap_test {
namespace {

TEST_F(TexCustomBitmapHost, GradientIsTheScaledFiniteDifferenceOfIntensity) {
    // The double's intensity grows by 0.5 per unit of u and does not change with v.
    const Vector p{0.25f, 0.5f, 0.0f};
    const struct {
        Vector d;
        float x;
    } cases[] = {
        {{0.1f, 0.1f, 0.0f}, -0.005f},
        {{0.0f, 0.0f, 0.0f}, 0.0f},  // all samples at p, nothing divided
    };
    int id = 0;
    for (const auto& c : cases) {
        for (int filtering : {0, 1}) {
            SCOPED_TRACE("d.x " + std::to_string(c.d.x) + ", filtering " +
                         std::to_string(filtering));
            beginRender();
            TestShadingContext sc(&renderer, &wood, p, c.d);
            sc.filtering = filtering;
            const Vector g = tex->evalGradient(sc);
            // The difference over a step of 0.1f carries single-precision rounding; 1e-9 is
            // two units in the last place of 0.005.
            EXPECT_NEAR(g.x, c.x, 1e-9f);
            EXPECT_EQ(g.y, 0.0f);
            EXPECT_EQ(g.z, 0.0f);

            ASSERT_EQ(bitmapClass.createdCount(), ++id);
            const std::vector<SamplerCall> calls = instance(id)->lookups();
            ASSERT_EQ(calls.size(), 3u);
            const float at[3][2] = {{p.x, p.y}, {p.x + c.d.x, p.y}, {p.x, p.y + c.d.y}};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(calls[i].kind,
                          filtering ? SamplerCall::Kind::Filtered : SamplerCall::Kind::Point)
                    << "sample " << i;
                EXPECT_EQ(calls[i].u, at[i][0]) << "sample " << i;
                EXPECT_EQ(calls[i].v, at[i][1]) << "sample " << i;
            }
            endRender();
        }
    }
}

TEST_F(TexCustomBitmapHost, GradientNeverSamplesAPointThatIsNotFinite) {
    // A footprint that is not finite, or whose step overflows, puts the second or third
    // sample off the finite UVW: it is not taken, and that axis differs by 0.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    const Vector p{0.25f, 0.5f, 0.0f};
    const struct {
        Vector d;
        std::size_t samples;
        float x;  // NaN: the footprint's NaN divides the difference
    } cases[] = {
        {{kInf, 0.0f, 0.0f}, 2, 0.0f},
        {{-kInf, 0.0f, 0.0f}, 2, 0.0f},
        {{std::nanf(""), 0.0f, 0.0f}, 2, std::nanf("")},
        {{0.0f, kInf, 0.0f}, 2, 0.0f},
        {{kInf, -kInf, 0.0f}, 1, 0.0f},
        {{0.0f, kMax, 0.0f}, 3, 0.0f},  // a huge step that stays finite is sampled
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("d (" + std::to_string(c.d.x) + ", " + std::to_string(c.d.y) + ")");
        beginRender();
        const Vector g = tex->evalGradient(TestShadingContext(&renderer, &wood, p, c.d));
        if (std::isnan(c.x)) {
            EXPECT_TRUE(std::isnan(g.x)) << g.x;
        } else {
            EXPECT_EQ(g.x, c.x);
        }
        ASSERT_EQ(bitmapClass.createdCount(), ++id);
        const std::vector<SamplerCall> calls = instance(id)->lookups();
        EXPECT_EQ(calls.size(), c.samples);
        for (const SamplerCall& call : calls) {
            EXPECT_TRUE(std::isfinite(call.u) && std::isfinite(call.v))
                << "sampled at (" << call.u << ", " << call.v << ")";
        }
        endRender();
    }
}

}  // namespace
}  // namespace bitmap_test
