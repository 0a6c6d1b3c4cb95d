// Many renders in a row, as a long session of a host gives them: each render has several
// frames whose queries run on every core at once, and between renders instances are deleted
// and new ones made. Each render must publish and withdraw the noise service exactly once,
// bind exactly one "BitmapBuffer" instance per texture however many threads race to the first
// query, and answer every query as the single-thread query past the cache does; after a few
// renders to warm up, the memory in use must not grow from render to render.
//
// KIVO_SOAK_RENDERS sets the number of renders (default 40), so that a run under valgrind
// can be short.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/parameter_list.h"
#include "render/scene/constant_textures.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_shading_context.h"
#include "tests/reliability/reliability_host.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TCB_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TCB_SANITIZER_HEAP 1
#endif
#endif
#if defined(TCB_SANITIZER_HEAP)
// The sanitizers' runtimes answer it; GCC installs no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace reliability {
namespace {

using KivoUtils::AColor;
using KivoUtils::Vector;

constexpr int kTextures = 3;
constexpr int kFrames = 3;
constexpr int kPointsPerThread = 200;
constexpr int kWarmUpRenders = 3;
// The in-use figure may move by what the allocator keeps for itself from render to render:
// under the sanitizers it stays to the byte, glibc's moves by a few KiB over 40 renders. A
// leak of one result table per render and thread, or of one noise service per render, would
// pass the bound within the default run.
constexpr long long kMemoryBound = 64 * 1024;

int renderCount() {
    const char* text = std::getenv("KIVO_SOAK_RENDERS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 40;
}

// Bytes in use on the heap: the sanitizer's own figure under a sanitizer, glibc's otherwise.
long long heapInUse() {
#if defined(TCB_SANITIZER_HEAP)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<long long>(m.uordblks) + static_cast<long long>(m.hblkhd);
#endif
}

int threadCount() { return static_cast<int>(std::max(2u, std::thread::hardware_concurrency())); }

// The point of query i on thread t in frame f; points repeat across threads so that the
// threads share tiles, and move from frame to frame.
Vector pointOf(int t, int i, int f) {
    const float u = 0.013f * static_cast<float>(i) + 0.07f * static_cast<float>(f);
    const float v = 0.31f + 0.05f * static_cast<float>(t % 5);
    return Vector{u, v, 0.0f};
}

// Parameters that differ from texture to texture and render to render, so that every part
// of the mapping runs.
void configure(Texture& t, int texture, int render, Generator* generator,
               refhost::ConstantColorTexture* mult) {
    KivoUtils::KivoParameterList* p = t.params;
    p->setPlugin("uvwgen", generator);
    p->setInt("uv_noise_on", (texture + render) % 2);
    p->setFloat("uv_noise_levels", 1.5f + static_cast<float>(render % 3));
    p->setInt("placement_type", (texture + render) % 3);
    p->setFloat("w", 0.8f);
    p->setFloat("h", 0.6f);
    p->setFloat("jitter", texture == 1 ? 0.5f : 0.0f);
    p->setInt("tile_u", 1);
    p->setInt("compatibility_with", render % 2);
    p->setInt("invert", texture == 2 ? 1 : 0);
    p->setTexture("color_mult", texture == 0 ? mult : nullptr);
}

struct Counts {
    std::atomic<long> mismatches{0};
    std::atomic<long> queries{0};
};

// One thread's queries of one frame: each point asked first as the host would (stored in the
// cache), then again (served by it), and through the derived outputs, all compared with the
// answer computed past the cache.
void queryFrame(const std::vector<std::unique_ptr<Texture>>& textures, Renderer* renderer,
                harness::TestAttributeSource* attributes, int thread, int frame,
                std::uint32_t firstTag, Counts* counts) {
    for (int i = 0; i < kPointsPerThread; ++i) {
        for (std::size_t k = 0; k < textures.size(); ++k) {
            Texture& t = *textures[k];
            harness::TestShadingContext sc;
            sc.render = renderer;
            sc.attributes = attributes;
            sc.thread = thread;
            sc.index = i;
            sc.tag = firstTag + static_cast<std::uint32_t>(i);
            sc.filtering = (i + thread) % 2;
            sc.uvw = pointOf(thread, i, frame);
            sc.duvw = Vector{0.01f, 0.01f, 0.0f};
            harness::TestShadingContext uncached = sc;
            uncached.flags = KivoUtils::kContextNoResultCache;

            const AColor want = t.color->evalColor(uncached);
            const AColor first = t.color->evalColor(sc);
            const AColor again = t.color->evalColor(sc);
            const float alpha = t.alpha->evalFloat(sc);
            const float intensity = t.intensity->evalFloat(sc);
            (void)t.color->evalGradient(sc);
            (void)t.transparency->evalColor(sc);
            const bool ok = sameColor(first, want) && sameColor(again, want) &&
                            alpha == want.alpha && intensity == ((want.r + want.g) + want.b) / 3.0f;
            if (!ok) ++counts->mismatches;
            ++counts->queries;
        }
    }
}

TEST(Soak, ManyRendersOnAllCoresKeepTheirCountsAndTheirMemory) {
    harness::PluginLibrary library;
    ASSERT_TRUE(library.ok()) << library.error();
    PluginDesc* desc = library.findPluginDesc("TexCustomBitmap");
    ASSERT_NE(desc, nullptr);

    const int threads = threadCount();
    const int renders = renderCount();
    Renderer renderer(threads);
    Generator generator;
    harness::TestAttributeSource wood("wood.png");
    refhost::ConstantColorTexture mult(AColor{0.5f, 1.5f, 1.0f, 1.0f});
    std::vector<std::unique_ptr<Texture>> textures;
    for (int k = 0; k < kTextures; ++k) textures.push_back(std::make_unique<Texture>(desc));

    Counts counts;
    // Reserved, so that the figures do not count their own storage.
    std::vector<long long> inUse;
    inUse.reserve(static_cast<std::size_t>(renders));
    for (int r = 0; r < renders; ++r) {
        SCOPED_TRACE("render " + std::to_string(r));
        // Between renders the oldest instance goes and a new one takes its place.
        textures.erase(textures.begin());
        textures.push_back(std::make_unique<Texture>(desc));
        for (int k = 0; k < kTextures; ++k) {
            configure(*textures[k], k, r, &generator, &mult);
        }

        const int published = renderer.noisePublished.load();
        const int withdrawn = renderer.noiseWithdrawn.load();
        const int created = renderer.bitmapClass.created.load();
        for (auto& t : textures) t->plugin->renderBegin(&renderer);
        EXPECT_EQ(renderer.noisePublished.load() - published, 1);

        for (int f = 0; f < kFrames; ++f) {
            for (auto& t : textures) t->plugin->frameBegin(&renderer);
            std::vector<std::thread> workers;
            workers.reserve(static_cast<std::size_t>(threads));
            for (int thread = 0; thread < threads; ++thread) {
                const auto firstTag = static_cast<std::uint32_t>(1 + thread * kPointsPerThread);
                workers.emplace_back(queryFrame, std::cref(textures), &renderer, &wood, thread, f,
                                     firstTag, &counts);
            }
            for (std::thread& w : workers) w.join();
            for (auto& t : textures) t->plugin->frameEnd(&renderer);
        }

        for (auto& t : textures) t->plugin->renderEnd(&renderer);
        EXPECT_EQ(renderer.noiseWithdrawn.load() - withdrawn, 1);
        EXPECT_FALSE(renderer.hasNoiseService());
        EXPECT_EQ(renderer.bitmapClass.created.load() - created, kTextures)
            << "one BitmapBuffer instance per texture and render";
        EXPECT_EQ(renderer.bitmapClass.alive(), 0);
        if (r >= kWarmUpRenders) inUse.push_back(heapInUse());
    }

    EXPECT_EQ(counts.mismatches.load(), 0) << "of " << counts.queries.load() << " queries";
    EXPECT_EQ(renderer.bitmapClass.outOfOrder.load(), 0);
    EXPECT_GT(renderer.bitmapClass.lookups.load(), 0);
    if (!inUse.empty()) {
        const auto [low, high] = std::minmax_element(inUse.begin(), inUse.end());
        EXPECT_LE(*high - *low, kMemoryBound)
            << "in-use bytes after warm-up moved from " << *low << " to " << *high;
    }
}

}  // namespace
}  // namespace reliability
