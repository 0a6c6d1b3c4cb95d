// Every allocation of a render lifecycle fails once: the plug-in built with counting malloc and
// realloc (allocation_faults.cpp) runs a whole render, binding included, once to count its
// requests, and then once per request with that one answering null. Each time the host must
// receive the failure text after the four diagnostic lines (or, where the plug-in may go on
// without the memory, nothing at all), the render that the host then ends must leave no
// memory, no noise service and no "BitmapBuffer" instance behind, the binding lock must be free
// again, and the next render of the same instance must give the colours of an untouched one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host/parameter_list.h"
#include "render/scene/constant_textures.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_shading_context.h"
#include "tests/reliability/allocation_faults.h"
#include "tests/reliability/reliability_host.h"
#include "tests/support/debug_capture.h"

#if defined(__SANITIZE_ADDRESS__)
#define TCB_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TCB_LEAK_CHECK 1
#endif
#endif
#if defined(TCB_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" __attribute__((visibility("default"))) AllocationFaults tcbAllocationFaults;
AllocationFaults tcbAllocationFaults;

namespace reliability {
namespace {

using KivoUtils::AColor;
using KivoUtils::Vector;

constexpr int kThreads = 2;
constexpr int kPoints = 36;  // past the first 30 entries, so that a table grows twice

// What one render of the lifecycle answers, in order.
struct Answers {
    std::vector<AColor> colors;
    std::vector<Vector> gradients;
};

bool operator==(const Answers& a, const Answers& b) {
    if (a.colors.size() != b.colors.size() || a.gradients.size() != b.gradients.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.colors.size(); ++i) {
        if (!sameColor(a.colors[i], b.colors[i])) return false;
    }
    for (std::size_t i = 0; i < a.gradients.size(); ++i) {
        const Vector& x = a.gradients[i];
        const Vector& y = b.gradients[i];
        if (x.x != y.x || x.y != y.y || x.z != y.z) return false;
    }
    return true;
}

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << library.error();
        desc = library.findPluginDesc("TexCustomBitmap");
        ASSERT_NE(desc, nullptr);
    }

    // A texture that uses every part that allocates: UV noise (the shared service), place
    // mode with jitter, a connected multiplier, the result cache.
    std::unique_ptr<Texture> newTexture() {
        auto t = std::make_unique<Texture>(desc);
        KivoUtils::KivoParameterList* p = t->params;
        p->setPlugin("uvwgen", &generator);
        p->setInt("uv_noise_on", 1);
        p->setFloat("uv_noise_levels", 2.5f);
        p->setInt("placement_type", 2);
        p->setFloat("w", 0.75f);
        p->setFloat("h", 0.75f);
        p->setFloat("jitter", 1.0f);
        p->setInt("tile_u", 1);
        p->setInt("tile_v", 1);
        p->setTexture("color_mult", &mult);
        return t;
    }

    // One render of t: two frames, each with every kind of query at kPoints points of each
    // of kThreads thread tables, on this thread so that the requests come in one order.
    void render(Texture& t, Answers* answers) {
        t.plugin->renderBegin(&renderer);
        for (int frame = 0; frame < 2; ++frame) {
            t.plugin->frameBegin(&renderer);
            for (int thread = 0; thread < kThreads; ++thread) {
                for (int i = 0; i < kPoints; ++i) {
                    harness::TestShadingContext sc;
                    sc.render = &renderer;
                    sc.attributes = &wood;
                    sc.thread = thread;
                    sc.index = i;
                    sc.tag = static_cast<std::uint32_t>(1 + i + kPoints * thread);
                    sc.filtering = i % 2;
                    sc.uvw = Vector{0.03f * static_cast<float>(i) + 0.1f * frame, 0.4f, 0.0f};
                    sc.duvw = Vector{0.01f, 0.02f, 0.0f};
                    answers->colors.push_back(t.color->evalColor(sc));
                    answers->colors.push_back(t.transparency->evalColor(sc));
                    answers->colors.push_back(
                        AColor{t.alpha->evalFloat(sc), t.intensity->evalFloat(sc), 0.0f, 0.0f});
                    answers->gradients.push_back(t.color->evalGradient(sc));
                }
            }
            AColor lower, upper;
            t.color->evalColorBounds(&lower, &upper);
            answers->colors.push_back(lower);
            answers->colors.push_back(upper);
            t.plugin->frameEnd(&renderer);
        }
        t.plugin->renderEnd(&renderer);
    }

    // The host's part after its render failed: it ends the render, whatever had begun.
    void endFailedRender(Texture& t) {
        t.plugin->frameEnd(&renderer);
        t.plugin->renderEnd(&renderer);
    }

    // Nothing left behind by a render that the host ended.
    void expectNothingHeld(const std::string& where) {
        EXPECT_FALSE(renderer.hasNoiseService()) << where;
        EXPECT_EQ(renderer.noisePublished.load(), renderer.noiseWithdrawn.load()) << where;
        EXPECT_EQ(renderer.bitmapClass.alive(), 0) << where;
        EXPECT_EQ(renderer.bitmapClass.outOfOrder.exchange(0), 0) << where;
    }

    harness::PluginLibrary library{KIVO_FAULT_PLUGIN_PATH};
    PluginDesc* desc = nullptr;
    Renderer renderer{kThreads};
    Generator generator;
    harness::TestAttributeSource wood{"wood.png"};
    refhost::ConstantColorTexture mult{AColor{0.5f, 2.0f, 1.0f, 1.0f}};
};

// The diagnosis of a failed request, as the host receives it.
struct Failure {
    bool raised = false;
    std::string text;
    std::vector<std::string> lines;
};

// Runs step with the n-th request failing (0: none) and the debugger output captured.
template <class Step>
Failure withFailingRequest(long n, Step step) {
    Failure failure;
    supporttest::DebugCapture capture;
    tcbAllocationFaults.calls = 0;
    tcbAllocationFaults.failAt = n;
    try {
        step();
    } catch (char* text) {
        failure.raised = true;
        failure.text = text;
    }
    tcbAllocationFaults.failAt = 0;
    failure.lines = capture.lines();
    return failure;
}

void expectDiagnosis(const Failure& failure, const std::string& where) {
    static const std::regex kText(
        "Memory allocation failure; ([0-9]+) bytes requested; [0-9]+ bytes already in heap; "
        "[0-9]+ bytes free heap space\\.");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(failure.text, match, kText)) << where << ": " << failure.text;
    ASSERT_EQ(failure.lines.size(), 4u) << where;
    EXPECT_EQ(failure.lines[0], "[operator new] failed (size is " + match[1].str() + ")\n")
        << where;
    EXPECT_EQ(failure.lines[1], "[getFreeHeapMemory] Getting free heap memory.\n") << where;
    EXPECT_EQ(failure.lines[2], "[getFreeHeapMemory] heapstatus=-5\n") << where;
    EXPECT_EQ(failure.lines[3].rfind("[getFreeHeapMemory] Number of blocks visited: ", 0), 0u)
        << where;
}

void expectNoLeak(const std::string& where) {
#if defined(TCB_LEAK_CHECK)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << where << ": memory leaked";
#else
    (void)where;
#endif
}

TEST_F(AllocationFailure, EachRequestOfAnInstancesCreationFailsCleanly) {
    // The instance's own requests come after the host's parameter list, which stays the
    // host's to give back when the constructor unwinds.
    long requests = 0;
    {
        const Failure none = withFailingRequest(0, [&] { Texture t(desc); });
        requests = tcbAllocationFaults.calls.load();
        ASSERT_FALSE(none.raised);
    }
    ASSERT_GT(requests, 0);
    for (long n = 1; n <= requests; ++n) {
        const std::string where =
            "request " + std::to_string(n) + " of " + std::to_string(requests);
        const Failure f = withFailingRequest(n, [&] { Texture t(desc); });
        ASSERT_TRUE(f.raised) << where;
        expectDiagnosis(f, where);
        expectNoLeak(where);
    }
}

TEST_F(AllocationFailure, EachRequestOfARenderFailsCleanlyAndTheNextRenderWorks) {
    Answers untouched;
    long requests = 0;
    {
        std::unique_ptr<Texture> t = newTexture();
        const Failure none = withFailingRequest(0, [&] { render(*t, &untouched); });
        requests = tcbAllocationFaults.calls.load();
        ASSERT_FALSE(none.raised);
        expectNothingHeld("the counting render");
    }
    ASSERT_EQ(renderer.bitmapClass.created.load(), 1);
    // The render binds, builds two tables that grow twice each, and holds the noise service.
    ASSERT_GE(requests, 8);

    int raised = 0;
    for (long n = 1; n <= requests; ++n) {
        const std::string where =
            "request " + std::to_string(n) + " of " + std::to_string(requests);
        {
            std::unique_ptr<Texture> t = newTexture();
            Answers partial;
            const Failure f = withFailingRequest(n, [&] { render(*t, &partial); });
            if (f.raised) {
                ++raised;
                expectDiagnosis(f, where);
                endFailedRender(*t);
            } else {
                // A request whose null the plug-in may take (an aligned table block, a
                // character buffer's storage) raises nothing and writes nothing.
                EXPECT_TRUE(f.lines.empty()) << where;
            }
            expectNothingHeld(where);

            // The same instance renders as an untouched one does; its binding takes the
            // binding lock again, which a failure inside the binding must have left free.
            Answers next;
            const Failure none = withFailingRequest(0, [&] { render(*t, &next); });
            EXPECT_FALSE(none.raised) << where;
            EXPECT_TRUE(next == untouched) << where << ": the next render answers differently";
            expectNothingHeld(where);
        }
        expectNoLeak(where);
    }
    EXPECT_GT(raised, 0);
}

}  // namespace
}  // namespace reliability
