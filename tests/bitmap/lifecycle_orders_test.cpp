// Lifecycle orders of a host that makes mistakes, generated at random: up to four textures
// and two renderers; creation, parameters, "uvwgen" set to a generator, to nothing or to a
// texture, render begin and end with either renderer, frames, queries inside and outside a
// render on any thread, and deletion at any point. After every step the host's own records
// must show every "BitmapBuffer" instance deleted at most once and never used after, a noise
// service published on a renderer exactly while some texture renders on it, and nothing
// withdrawn that was not published; after every order, every instance ended and deleted once
// and nothing left published. KIVO_LIFECYCLE_ORDERS sets the number of orders (default 3000);
// KIVO_LIFECYCLE_SEED the first order's seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "host/texture_interfaces.h"
#include "tests/harness/event_log.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/recording_bitmap_buffer.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_renderer.h"
#include "tests/harness/test_shading_context.h"
#include "tests/harness/test_uvw_generator.h"

namespace bitmap_test {
namespace {

using harness::BitmapBufferDesc;
using harness::BitmapBufferInstance;
using harness::EventLog;
using harness::TestAttributeSource;
using harness::TestRenderer;
using harness::TestShadingContext;
using harness::TestUvwGenerator;

constexpr int kMaxTextures = 4;
constexpr int kMaxSteps = 40;

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// One texture as the host holds it, and what the protocol says of it: the renderer its
// render runs on (render begin to render end or deletion), or null.
struct HeldTexture {
    PluginBase* instance = nullptr;
    KivoUtils::KivoPluginInterface* plugin = nullptr;
    KivoUtils::TextureInterface* color = nullptr;
    KivoUtils::KivoParameterList* params = nullptr;
    KivoUtils::KivoRenderer* renderingOn = nullptr;
    PluginBase* uvwgen = nullptr;
};

class LifecycleOrder {
public:
    LifecycleOrder(PluginDesc* desc, std::uint64_t seed) : desc(desc), random(seed) {
        const int threads = pick(1, 4);
        a = std::make_unique<TestRenderer>(threads, &bitmapClass, nullptr);
        b = std::make_unique<TestRenderer>(threads, &bitmapClass, nullptr);
    }

    // Runs the order; an empty text when every record held, else what broke and the steps.
    std::string run() {
        const int steps = pick(1, kMaxSteps);
        for (int step = 0; step < steps; ++step) {
            doStep();
            if (std::string broken = check(); !broken.empty()) return broken;
        }
        while (!textures.empty()) remove(0);
        if (std::string broken = check(); !broken.empty()) return broken;
        if (bitmapClass.aliveCount() != 0) return fail("an instance left undeleted");
        if (bitmapClass.deletedCount() != bitmapClass.createdCount()) {
            return fail("instances made and deleted differ");
        }
        for (BitmapBufferInstance* made : bitmapClass.created()) {
            if (made->renderEnds != 1) return fail("an instance not ended exactly once");
        }
        return {};
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    KivoUtils::KivoRenderer* pickRenderer() { return pick(0, 1) ? a.get() : b.get(); }
    std::string fail(const std::string& what) { return what + "\nafter:" + trace.str(); }

    void doStep() {
        if (textures.empty() || (textures.size() < kMaxTextures && pick(0, 9) == 0)) {
            create();
            return;
        }
        const auto which = static_cast<std::size_t>(pick(0, static_cast<int>(textures.size()) - 1));
        HeldTexture& t = textures[which];
        KivoUtils::KivoRenderer* r = pickRenderer();
        const char* name = r == a.get() ? "A" : "B";
        switch (pick(0, 11)) {
            case 0:
                trace << " param" << which;
                t.params->setInt("uv_noise_on", pick(0, 1));
                t.params->setInt("placement_type", pick(0, 2));
                t.params->setInt("tile_u", pick(0, 1));
                break;
            case 1: {
                const int choice = pick(0, 2);
                trace << " uvwgen" << which << "=" << choice;
                PluginBase* connected =
                    choice == 0   ? static_cast<PluginBase*>(&generator)
                    : choice == 1 ? nullptr
                                  : textures[static_cast<std::size_t>(
                                                 pick(0, static_cast<int>(textures.size()) - 1))]
                                        .instance;
                t.params->setPlugin("uvwgen", connected);
                t.uvwgen = connected;
                break;
            }
            case 2:
            case 3:
                trace << " begin" << which << name;
                t.plugin->renderBegin(r);
                t.renderingOn = r;
                break;
            case 4:
                trace << " end" << which << name;
                t.plugin->renderEnd(r);
                t.renderingOn = nullptr;
                break;
            case 5:
                trace << " frame" << which << name;
                t.plugin->frameBegin(r);
                break;
            case 6:
                trace << " frameEnd" << which << name;
                t.plugin->frameEnd(r);
                break;
            case 7:
                trace << " delete" << which;
                remove(which);
                break;
            case 8:
                trace << " queryOnAThread" << which << name;
                std::thread([&] { query(t, r); }).join();
                break;
            default:
                trace << " query" << which << name;
                query(t, r);
                break;
        }
    }

    void create() {
        trace << " create";
        HeldTexture t;
        t.instance = desc->newPlugin(nullptr);
        t.plugin = static_cast<KivoUtils::KivoPluginInterface*>(
            t.instance->findInterface(KivoUtils::EXT_KIVO_PLUGIN));
        t.color = static_cast<KivoUtils::TextureInterface*>(
            t.instance->findInterface(KivoUtils::EXT_TEXTURE));
        t.params = t.plugin->paramList;
        if (pick(0, 3) != 0) {
            t.params->setPlugin("uvwgen", &generator);
            t.uvwgen = &generator;
        }
        textures.push_back(t);
    }

    // A host disconnects a texture from every input that names it before deleting it.
    void remove(std::size_t which) {
        PluginBase* gone = textures[which].instance;
        for (HeldTexture& t : textures) {
            if (t.uvwgen == gone && t.instance != gone) {
                t.params->setPlugin("uvwgen", nullptr);
                t.uvwgen = nullptr;
            }
        }
        desc->deletePlugin(gone);
        textures.erase(textures.begin() + static_cast<std::ptrdiff_t>(which));
    }

    void query(HeldTexture& t, KivoUtils::KivoRenderer* r) {
        TestShadingContext sc(r, pick(0, 7) ? &wood : nullptr,
                              {pick(0, 8) / 8.0f, pick(0, 8) / 8.0f, 0.0f},
                              {0.01f * pick(0, 3), 0.01f * pick(0, 3), 0.0f});
        sc.filtering = pick(0, 1);
        sc.thread = pick(-1, r->threadCount());
        sc.index = pick(0, 7);
        sc.tag = nextTag++;
        if (pick(0, 1)) sc.flags = 0;  // through the result cache
        if (pick(0, 3) == 0) {
            (void)t.color->evalGradient(sc);
        } else {
            (void)t.color->evalColor(sc);
        }
    }

    std::string check() {
        if (bitmapClass.doubleDeletions() != 0) return fail("an instance deleted twice");
        if (bitmapClass.usesAfterDeletion() != 0) return fail("an instance used after deletion");
        if (bitmapClass.aliveCount() > static_cast<int>(textures.size())) {
            return fail("more instances held than textures");
        }
        for (TestRenderer* r : {a.get(), b.get()}) {
            if (r->unpublishedDetaches != 0) return fail("withdrawn what was not published");
            bool rendered = false;
            for (const HeldTexture& t : textures) rendered = rendered || t.renderingOn == r;
            if ((r->publishedNoise() != nullptr) != rendered) {
                return fail(rendered ? "no noise service where a texture renders"
                                     : "a noise service left where no texture renders");
            }
        }
        return {};
    }

    PluginDesc* desc;
    std::mt19937_64 random;
    EventLog log;
    BitmapBufferDesc bitmapClass{&log};
    std::unique_ptr<TestRenderer> a;
    std::unique_ptr<TestRenderer> b;
    TestUvwGenerator generator{nullptr};
    TestAttributeSource wood{"wood.png"};
    std::vector<HeldTexture> textures;
    std::uint32_t nextTag = 1;
    std::ostringstream trace;
};

TEST(LifecycleOrders, EveryGeneratedOrderKeepsTheHostsRecords) {
    harness::PluginLibrary library;
    ASSERT_TRUE(library.ok()) << library.error();
    PluginDesc* desc = library.findPluginDesc("TexCustomBitmap");
    ASSERT_NE(desc, nullptr);
    const std::uint64_t orders = fromEnvironment("KIVO_LIFECYCLE_ORDERS", 3000);
    const std::uint64_t firstSeed = fromEnvironment("KIVO_LIFECYCLE_SEED", 1);
    for (std::uint64_t i = 0; i < orders; ++i) {
        const std::uint64_t seed = firstSeed + i;
        const std::string broken = LifecycleOrder(desc, seed).run();
        ASSERT_TRUE(broken.empty()) << "order with seed " << seed << ": " << broken;
    }
    std::printf("lifecycle orders: %llu from seed %llu, no violation\n",
                static_cast<unsigned long long>(orders),
                static_cast<unsigned long long>(firstSeed));
}

}  // namespace
}  // namespace bitmap_test
