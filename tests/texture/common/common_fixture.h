// Doubles for the common texture tests: a texture whose raw colour, bounds and gradient the
// test sets, parameter textures that count their calls, and a renderer that counts its
// registry calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "host/shading_context.h"
#include "texture/common/common_texture.h"
#include "texture/common/common_texture_param_desc.h"

namespace common_test {

using KivoUtils::AColor;
using KivoUtils::ShadingContext;
using KivoUtils::Vector;

// A class descriptor carrying the common rows, as a plug-in class built on CommonTexture has.
class TestDesc final : public KivoUtils::KivoPluginDesc {
public:
    TestDesc() : KivoPluginDesc(&rows) {}
    KivoUtils::PluginId getClassId() override { return 0x7FFF0C01ull; }
    PluginBase* newPlugin(void*) override { return nullptr; }
    void deletePlugin(PluginBase*) override {}
    int supportsInterface(KivoUtils::PluginId) override { return 0; }
    const char* getName() override { return "CommonTestTexture"; }

    CommonTextureParamDesc rows;
};

// A common texture whose raw colour the test sets. With colorFromPoint the raw colour is
// worked out from the shading context alone, so that threads at distinct points get
// distinct colours. Calls are counted where the colour stage asks for its raw colour.
class TestTexture final : public CommonTexture {
public:
    explicit TestTexture(KivoUtils::KivoPluginDesc* desc, int flags = 0)
        : CommonTexture(desc, flags) {}

    AColor getMappedColor(const ShadingContext& sc, bool* valid) override {
        colorCalls.fetch_add(1, std::memory_order_relaxed);
        if (!rawValid) *valid = false;
        return colorFromPoint ? pointColor(sc) : raw;
    }
    void getMappedColorBounds(AColor* lower, AColor* upper) override {
        *lower = rawLower;
        *upper = rawUpper;
    }
    Vector getMappedGradient(const ShadingContext&, bool* valid) override {
        gradientCalls.fetch_add(1, std::memory_order_relaxed);
        if (!rawValid) *valid = false;
        return rawGradient;
    }

    static AColor pointColor(const ShadingContext& sc) {
        const float i = static_cast<float>(sc.cacheIndex());
        const float t = static_cast<float>(sc.threadIndex());
        return AColor{0.01f * i, 0.125f * t, 1.0f - 0.005f * i, 0.5f + 0.0625f * t};
    }

    AColor raw = {0.2f, 0.4f, 0.6f, 0.8f};
    bool rawValid = true;
    bool colorFromPoint = false;
    AColor rawLower = {0.0f, 0.0f, 0.0f, 0.0f};
    AColor rawUpper = {1.0f, 1.0f, 1.0f, 1.0f};
    Vector rawGradient = {1.0f, -2.0f, 0.5f};
    std::atomic<int> colorCalls{0};
    std::atomic<int> gradientCalls{0};
};

// A colour parameter texture with fixed answers that counts how often it is asked.
class CountingColor final : public KivoUtils::TextureInterface {
public:
    explicit CountingColor(AColor color = {0.0f, 0.0f, 0.0f, 0.0f})
        : color(color), lower(color), upper(color) {}
    PluginBase* ownerPlugin() override { return nullptr; }
    AColor evalColor(const ShadingContext&) override {
        colorCalls.fetch_add(1, std::memory_order_relaxed);
        return color;
    }
    void evalColorBounds(AColor* lo, AColor* up) override {
        boundsCalls.fetch_add(1, std::memory_order_relaxed);
        *lo = lower;
        *up = upper;
    }
    Vector evalGradient(const ShadingContext&) override {
        gradientCalls.fetch_add(1, std::memory_order_relaxed);
        return gradient;
    }
    int calls() const { return colorCalls + boundsCalls + gradientCalls; }

    AColor color;
    AColor lower;
    AColor upper;
    Vector gradient = {0.0f, 0.0f, 0.0f};
    std::atomic<int> colorCalls{0};
    std::atomic<int> boundsCalls{0};
    std::atomic<int> gradientCalls{0};
};

// A float parameter texture with fixed answers that counts how often it is asked.
class CountingFloat final : public KivoUtils::TextureFloatInterface {
public:
    explicit CountingFloat(float value = 0.0f) : value(value), lower(value), upper(value) {}
    PluginBase* ownerPlugin() override { return nullptr; }
    float evalFloat(const ShadingContext&) override {
        floatCalls.fetch_add(1, std::memory_order_relaxed);
        return value;
    }
    void evalFloatBounds(float* lo, float* up) override {
        boundsCalls.fetch_add(1, std::memory_order_relaxed);
        *lo = lower;
        *up = upper;
    }
    int calls() const { return floatCalls + boundsCalls; }

    float value;
    float lower;
    float upper;
    std::atomic<int> floatCalls{0};
    std::atomic<int> boundsCalls{0};
};

// A renderer that counts the calls made on its interface registry.
class CountingRenderer final : public KivoUtils::KivoRenderer {
public:
    explicit CountingRenderer(const KivoUtils::KivoRenderSettings* settings)
        : KivoRenderer(settings) {}

    PluginInterface* findInterface(KivoUtils::PluginId id) override {
        ++finds;
        return KivoRenderer::findInterface(id);
    }
    int attachInterface(PluginInterface* iface, int flag) override {
        ++attaches;
        lastAttachFlag = flag;
        return KivoRenderer::attachInterface(iface, flag);
    }
    int detachInterface(PluginInterface* iface) override {
        ++detaches;
        return KivoRenderer::detachInterface(iface);
    }
    int registryCalls() const { return finds + attaches + detaches; }

    int finds = 0;
    int attaches = 0;
    int detaches = 0;
    int lastAttachFlag = -1;
};

// A shading context at one thread, index and tag.
inline ShadingContext contextAt(int thread, int index, std::uint32_t tag, std::uint32_t flags = 0) {
    ShadingContext sc;
    sc.thread = thread;
    sc.index = index;
    sc.tag = tag;
    sc.flags = flags;
    return sc;
}

}  // namespace common_test
