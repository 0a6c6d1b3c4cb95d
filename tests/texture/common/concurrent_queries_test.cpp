// Many render threads querying one texture at once, each at points of its own, as a renderer
// does between frame begin and frame end. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/parameter_list.h"
#include "tests/texture/common/common_fixture.h"
#include "tests/texture/common/test_printers.h"

namespace common_test {
namespace {

constexpr int kThreads = 8;
// Enough points per thread for its table to grow several times during the run.
constexpr int kPoints = 200;

std::uint32_t tagOf(int thread, int point) {
    return 1u + static_cast<std::uint32_t>(thread * kPoints + point);
}

bool same(const AColor& a, const AColor& b) { return a == b; }

TEST(ConcurrentQueries, EachThreadGetsTheSingleThreadResult) {
    KivoUtils::KivoRenderSettings settings;
    settings.threadCount = kThreads;
    CountingRenderer renderer(&settings);
    TestDesc desc;
    TestTexture tex(&desc);
    tex.colorFromPoint = true;
    CountingColor mult(AColor{1.5f, 0.5f, 2.0f, 1.0f});
    CountingFloat alphaOffset(0.25f);
    KivoUtils::KivoParameterList* list = tex.paramList;
    list->setInt("compatibility_with", 1);
    list->setInt("invert", 1);
    list->setInt("alpha_from_intensity", 1);
    list->setTexture("color_mult", &mult);
    list->setTextureFloat("alpha_offset", &alphaOffset);
    KivoUtils::TextureFloatInterface* outAlpha = list->outputTextureFloat("out_alpha");

    // The single-thread results, asked past the cache.
    std::vector<AColor> expected(kThreads * kPoints);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPoints; ++i) {
            expected[t * kPoints + i] =
                tex.evalColor(contextAt(t, i, tagOf(t, i), KivoUtils::kContextNoResultCache));
        }
    }
    const int singleThreadCalls = tex.colorCalls;

    tex.renderBegin(&renderer);
    tex.frameBegin(&renderer);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Twice over: the first pass computes and stores, the second is served by the
            // thread's table; the derived output reads the same entries.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < kPoints; ++i) {
                    const ShadingContext sc = contextAt(t, i, tagOf(t, i));
                    const AColor want = expected[t * kPoints + i];
                    if (!same(tex.evalColor(sc), want)) ++mismatches[t];
                    if (outAlpha->evalFloat(sc) != want.alpha) ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    tex.renderEnd(&renderer);

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "on thread " << t;
    EXPECT_EQ(tex.colorCalls - singleThreadCalls, kThreads * kPoints)
        << "each point's stage runs once";
}

}  // namespace
}  // namespace common_test
