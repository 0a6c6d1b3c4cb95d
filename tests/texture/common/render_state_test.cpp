// The noise service that the textures of one render share through the renderer's registry.
#include <gtest/gtest.h>

#include <memory>

#include "noise/noise_interface.h"
#include "tests/texture/common/common_fixture.h"
#include "tests/texture/common/test_printers.h"

namespace common_test {
namespace {

using KivoUtils::EXT_COMMON_TEXTURE_NOISE;

class NoiseSharing : public testing::Test {
protected:
    NoiseSharing()
        : renderer(&settings), a(&desc, kTextureHoldsNoise), b(&desc, kTextureHoldsNoise | 1) {}

    // What the renderer has published, asked past the call counts.
    PluginInterface* published() {
        return renderer.KivoRenderer::findInterface(EXT_COMMON_TEXTURE_NOISE);
    }

    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer;
    TestDesc desc;
    TestTexture a;
    TestTexture b;
};

// The interplay of two textures' render begin and end: the first creates and publishes the
// service, the second finds it, the last to end withdraws it.
TEST_F(NoiseSharing, FirstCreatesSecondFindsLastWithdraws) {
    a.renderBegin(&renderer);
    NoiseInterface* service = a.noiseService;
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->refCount, 1);
    EXPECT_EQ(renderer.attaches, 1);
    EXPECT_EQ(renderer.lastAttachFlag, 0);
    EXPECT_EQ(published(), service);

    b.renderBegin(&renderer);
    EXPECT_EQ(b.noiseService, service);
    EXPECT_EQ(service->refCount, 2);
    EXPECT_EQ(renderer.attaches, 1);

    a.renderEnd(&renderer);
    EXPECT_EQ(a.noiseService, nullptr);
    EXPECT_EQ(service->refCount, 1);
    EXPECT_EQ(renderer.detaches, 0);
    EXPECT_EQ(published(), service);

    // The last holder withdraws it and destroys it (a leak would show under the leak
    // checker of the sanitizer build).
    b.renderEnd(&renderer);
    EXPECT_EQ(b.noiseService, nullptr);
    EXPECT_EQ(renderer.detaches, 1);
    EXPECT_EQ(published(), nullptr);
    EXPECT_EQ(renderer.finds, 2);
}

// A service found on the renderer is destroyed through its own destroy, exactly once, by
// whichever texture gives back the last reference, though neither texture created it.
TEST_F(NoiseSharing, LastHolderDestroysAFoundServiceOnce) {
    struct ProbeService : NoiseInterface {
        explicit ProbeService(int* destroyed) : destroyed(destroyed) {}
        void destroy() override {
            ++*destroyed;
            delete this;
        }
        int* destroyed;
    };
    int destroyed = 0;
    auto* probe = new ProbeService(&destroyed);
    renderer.KivoRenderer::attachInterface(probe, 0);

    a.renderBegin(&renderer);
    b.renderBegin(&renderer);
    EXPECT_EQ(a.noiseService, probe);
    EXPECT_EQ(b.noiseService, probe);
    EXPECT_EQ(probe->refCount, 2);
    EXPECT_EQ(renderer.attaches, 0);

    b.renderEnd(&renderer);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(published(), probe);
    a.renderEnd(&renderer);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(renderer.detaches, 1);
    EXPECT_EQ(published(), nullptr);

    // A further render end holds nothing and gives nothing back.
    a.renderEnd(&renderer);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(renderer.detaches, 1);
}

TEST(NoiseService, TextureWithoutTheBitNeverTouchesTheRegistry) {
    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer(&settings);
    TestDesc desc;
    TestTexture tex(&desc, 1 | 2 | 8);
    tex.renderBegin(&renderer);
    EXPECT_EQ(tex.noiseService, nullptr);
    tex.frameBegin(&renderer);
    tex.evalColor(contextAt(0, 0, 1));
    tex.renderEnd(&renderer);
    EXPECT_EQ(renderer.registryCalls(), 0);
    EXPECT_EQ(tex.resultCache.tables, nullptr) << "the cache is freed at render end";
}

// Without a renderer there is nothing to build or publish on; the texture carries on
// uncached and without a service.
TEST(NoiseService, NullRendererHoldsNothing) {
    TestDesc desc;
    TestTexture tex(&desc, kTextureHoldsNoise);
    tex.renderBegin(nullptr);
    EXPECT_EQ(tex.noiseService, nullptr);
    EXPECT_EQ(tex.resultCache.tables, nullptr);
    tex.frameBegin(nullptr);
    EXPECT_EQ(tex.evalColor(contextAt(0, 0, 1)), tex.raw);
    tex.renderEnd(nullptr);
    EXPECT_EQ(tex.noiseService, nullptr);
}

// A service published on a renderer before the textures come, which counts its destroys.
struct ProbeService : NoiseInterface {
    explicit ProbeService(int* destroyed) : destroyed(destroyed) {}
    void destroy() override {
        ++*destroyed;
        delete this;
    }
    int* destroyed;
};

// Orders that break the protocol (an aborted render, a deletion during a render, a second
// renderer): a texture holds one reference at most and gives it back where it took it.
class BrokenOrders : public testing::Test {
protected:
    BrokenOrders() : a(&settings), b(&settings), tex(std::make_unique<TestTexture>(&desc, 4)) {
        probe = new ProbeService(&destroyed);
        a.KivoRenderer::attachInterface(probe, 0);
    }
    ~BrokenOrders() override {
        tex.reset();
        if (destroyed == 0 && a.KivoRenderer::detachInterface(probe)) delete probe;
    }
    static PluginInterface* publishedOn(CountingRenderer& r) {
        return r.KivoRenderer::findInterface(EXT_COMMON_TEXTURE_NOISE);
    }

    KivoUtils::KivoRenderSettings settings;
    CountingRenderer a;
    CountingRenderer b;
    TestDesc desc;
    std::unique_ptr<TestTexture> tex;
    ProbeService* probe;
    int destroyed = 0;
};

TEST_F(BrokenOrders, DeletionDuringARenderGivesTheReferenceBack) {
    tex->renderBegin(&a);
    ASSERT_EQ(probe->refCount, 1);
    tex.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(publishedOn(a), nullptr);
}

TEST_F(BrokenOrders, SecondRenderBeginOnTheSameRendererCountsOnce) {
    tex->renderBegin(&a);
    tex->renderBegin(&a);
    EXPECT_EQ(tex->noiseService->refCount, 1);
    tex->renderEnd(&a);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(publishedOn(a), nullptr);
}

TEST_F(BrokenOrders, RenderBeginOnAnotherRendererLeavesNothingOnTheFirst) {
    tex->renderBegin(&a);
    tex->renderBegin(&b);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(publishedOn(a), nullptr);
    ASSERT_NE(publishedOn(b), nullptr);
    EXPECT_EQ(tex->noiseService, publishedOn(b));
    tex->renderEnd(&b);
    EXPECT_EQ(publishedOn(b), nullptr);
}

TEST_F(BrokenOrders, RenderEndNamingAnotherRendererReleasesWhereTheReferenceWasTaken) {
    tex->renderBegin(&b);
    NoiseInterface* onB = tex->noiseService;
    ASSERT_EQ(publishedOn(b), onB);
    tex->renderEnd(&a);
    EXPECT_EQ(a.detaches, 0) << "nothing withdrawn from a renderer that did not publish it";
    EXPECT_EQ(publishedOn(a), probe);
    EXPECT_EQ(publishedOn(b), nullptr);
    // The next render on B starts from nothing rather than from a freed service.
    tex->renderBegin(&b);
    EXPECT_EQ(b.attaches, 2);
    tex->renderEnd(&b);
    EXPECT_EQ(publishedOn(b), nullptr);
}

// The host's allocation may raise inside attachInterface; the new service must not leak (the
// leak checker of the sanitizer build sees it otherwise).
TEST(NoiseService, AttachThatRaisesFreesTheNewServiceAndPassesTheFailureOn) {
    struct RaisingRenderer final : KivoUtils::KivoRenderer {
        explicit RaisingRenderer(const KivoUtils::KivoRenderSettings* s) : KivoRenderer(s) {}
        int attachInterface(PluginInterface*, int) override {
            static char text[] = "host allocation failure";
            throw static_cast<char*>(text);
        }
    };
    KivoUtils::KivoRenderSettings settings;
    RaisingRenderer renderer(&settings);
    TestDesc desc;
    TestTexture tex(&desc, kTextureHoldsNoise);
    EXPECT_THROW(tex.renderBegin(&renderer), char*);
    EXPECT_EQ(tex.noiseService, nullptr);
    EXPECT_EQ(renderer.KivoRenderer::findInterface(EXT_COMMON_TEXTURE_NOISE), nullptr);
    tex.renderEnd(&renderer);
}

}  // namespace
}  // namespace common_test
