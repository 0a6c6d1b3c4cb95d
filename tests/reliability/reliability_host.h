// A small host for the reliability tests: a renderer that counts how often the noise service
// is published and withdrawn, a "BitmapBuffer" class that counts its instances and the calls
// they get out of order, a UVW generator and an attribute source. Everything a render thread
// touches is read-only or atomic, and nothing here allocates while a render runs, so that the
// tests can measure the plug-in's own memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/bitmap_sampler.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "host/shading_context.h"
#include "host/texture_interfaces.h"
#include "host/uvw_generator.h"

namespace reliability {

// A shading context whose generator answers uvw and duvw.
struct PointContext : KivoUtils::ShadingContext {
    KivoUtils::Vector uvw{0.0f, 0.0f, 0.0f};
    KivoUtils::Vector duvw{0.0f, 0.0f, 0.0f};
};

class Generator final : public PluginBase {
public:
    PluginInterface* findInterface(KivoUtils::PluginId id) override;

private:
    class Uvw final : public KivoUtils::UvwGenerator {
    public:
        explicit Uvw(PluginBase* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        KivoUtils::Vector getUVW(const KivoUtils::ShadingContext& sc, bool* valid) override;
        KivoUtils::Vector getUVWDerivative(const KivoUtils::ShadingContext& sc,
                                           bool* unused) override;
        // A rotation by 90 degrees about w, so that gradients go through the inverse.
        KivoUtils::Matrix getUVWTransform(const KivoUtils::ShadingContext& sc, bool* ok) override;

    private:
        PluginBase* owner;
    };
    Uvw uvw{this};
};

// Answers "bmpname" with name.
class Attributes final : public PluginBase {
public:
    explicit Attributes(const char* name) : name(name) {}
    PluginInterface* findInterface(KivoUtils::PluginId id) override;

private:
    class Lookup final : public KivoUtils::AttributeLookup {
    public:
        explicit Lookup(Attributes* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        int getIntAttribute(const char*, int*) override { return 0; }
        int getFloatAttribute(const char*, float*) override { return 0; }
        int getColorAttribute(const char*, KivoUtils::AColor*) override { return 0; }
        int getVectorAttribute(const char*, KivoUtils::Vector*) override { return 0; }
        int hasAttribute(const char*) override { return 0; }
        const char* getStringAttribute(const char* attribute) override;

    private:
        Attributes* owner;
    };
    const char* name;
    Lookup lookup{this};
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
    class Sampler final : public KivoUtils::BitmapSampler {
    public:
        explicit Sampler(BitmapInstance* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        void getSize(int* width, int* height) override;
        void lookupColor(KivoUtils::AColor* result, const float* uv, int mode) override;
        void lookupColorFiltered(KivoUtils::AColor* result, const float* uv, const float* duv,
                                 int tiling) override;

    private:
        void lookup(KivoUtils::AColor* result, const float* uv);
        BitmapInstance* owner;
    };
    BitmapClass* owner;
    Sampler sampler{this};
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

class Renderer final : public KivoUtils::KivoRenderer {
public:
    explicit Renderer(int threadCount);
    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    int attachInterface(PluginInterface* iface, int flag) override;
    int detachInterface(PluginInterface* iface) override;

    // Whether the noise service is published now.
    bool hasNoiseService() { return findInterface(KivoUtils::EXT_COMMON_TEXTURE_NOISE) != nullptr; }

    BitmapClass bitmapClass;
    std::atomic<int> noisePublished{0};
    std::atomic<int> noiseWithdrawn{0};

private:
    class Registry final : public KivoUtils::ClassRegistry {
    public:
        explicit Registry(BitmapClass* bitmaps) : bitmaps(bitmaps) {}
        PluginDesc* findPluginDesc(const char* className) override;

    private:
        BitmapClass* bitmaps;
    };
    class Access final : public KivoUtils::ClassRegistryAccess {
    public:
        explicit Access(Renderer* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        KivoUtils::ClassRegistry* getClassRegistry() override { return &owner->registry; }

    private:
        Renderer* owner;
    };
    KivoUtils::KivoRenderSettings settings;
    Registry registry{&bitmapClass};
    Access access{this};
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
