// A small host for the reliability tests, on the kit of host doubles: a "BitmapBuffer" class that
// counts its instances and the calls they get out of order, the renderer whose registry offers
// it, and a UVW generator with a transform. Everything a render thread touches is read-only or
// atomic, and nothing here allocates while a render runs, so that the tests can measure the
// plug-in's own memory.
#pragma once

#include <atomic>

#include "host/bitmap_sampler.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "host/texture_interfaces.h"
#include "tests/harness/owned_bitmap_sampler.h"
#include "tests/harness/test_renderer.h"
#include "tests/harness/test_uvw_generator.h"

namespace reliability {

// The kit's generator with a rotation by 90 degrees about w as its transform, so that
// gradients go through the inverse.
class Generator final : public harness::TestUvwGenerator {
public:
    Generator();
};

class BitmapClass;

// A "BitmapBuffer" instance whose colour at (u, v) is (u, v, 1 - u, 0.5 + 0.25 v).
class BitmapInstance final : public KivoUtils::KivoPlugin {
public:
    explicit BitmapInstance(BitmapClass* owner);
    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }
    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    void renderEnd(KivoUtils::KivoRenderer* renderer) override;
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;

    bool begun = false;
    bool ended = false;

private:
    friend class harness::OwnedBitmapSampler<BitmapInstance>;
    // The sampler's answers: a 64 x 64 bitmap; both lookups count and check their point.
    void sampleSize(int* width, int* height);
    void sampleColor(KivoUtils::AColor* result, const float* uv, int mode);
    void sampleColorFiltered(KivoUtils::AColor* result, const float* uv, const float* duv,
                             int tiling);
    void lookup(KivoUtils::AColor* result, const float* uv);

    BitmapClass* owner;
    harness::OwnedBitmapSampler<BitmapInstance> sampler{this};
};

class BitmapClass final : public KivoUtils::KivoPluginDesc {
public:
    BitmapClass() : KivoPluginDesc(&rows) {}
    KivoUtils::PluginId getClassId() override { return 0x424D4246ull; }
    PluginBase* newPlugin(void* hostData) override;
    void deletePlugin(PluginBase* instance) override;
    int supportsInterface(KivoUtils::PluginId) override { return 0; }
    const char* getName() override { return "BitmapBuffer"; }

    int alive() const { return created.load() - deleted.load(); }

    std::atomic<int> created{0};
    std::atomic<int> deleted{0};
    // Calls a "BitmapBuffer" instance must not get: a second render begin, a render end
    // without a render begin, deletion in the middle of its render, a frame or a lookup
    // outside its render, a lookup at a point that is not finite.
    std::atomic<int> outOfOrder{0};
    std::atomic<long> lookups{0};

private:
    KivoUtils::KivoParameterListDesc rows;
};

// The kit's renderer, whose registry knows bitmapClass as "BitmapBuffer".
class Renderer final : public harness::TestRenderer {
public:
    explicit Renderer(int threadCount) : TestRenderer(threadCount, &bitmapClass) {}

    BitmapClass bitmapClass;
};

// A texture instance made through a descriptor, with the host's handles on it.
struct Texture {
    explicit Texture(PluginDesc* desc);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    PluginDesc* desc;
    PluginBase* instance;
    KivoUtils::KivoPluginInterface* plugin;
    KivoUtils::TextureInterface* color;
    KivoUtils::KivoParameterList* params;
    KivoUtils::TextureFloatInterface* alpha;
    KivoUtils::TextureFloatInterface* intensity;
    KivoUtils::TextureInterface* transparency;
};

bool sameColor(const KivoUtils::AColor& a, const KivoUtils::AColor& b);

}  // namespace reliability
