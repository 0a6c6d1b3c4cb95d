// The host that the benchmarks drive the plug-in through: the plug-in loaded by path into the
// reference host's class table, renderers whose class registries offer one of two "BitmapBuffer"
// classes (the reference host's, or one whose sampler does no work), the kit's UVW generator
// that answers what the shading point carries, and texture instances set up through their parameter
// lists and taken through render and frame begin.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/suite.h"
#include "host/bitmap_sampler.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "host/texture_interfaces.h"
#include "render/engine/class_registry.h"
#include "render/engine/message_log.h"
#include "render/engine/plugin_library.h"
#include "render/engine/renderer.h"
#include "render/images/bitmap_buffer.h"
#include "render/images/image_store.h"
#include "render/images/texture_paths.h"
#include "render/scene/attribute_source.h"
#include "tests/harness/test_class_registry.h"
#include "tests/harness/test_shading_context.h"
#include "tests/harness/test_uvw_generator.h"

namespace bench {

// A UVW and its footprint, as the bench's generator hands them to the texture.
struct UvwSample {
    KivoUtils::Vector uvw;
    KivoUtils::Vector duvw;
};

// A shading point that carries its UVW sample: the kit's, whose uvw and duvw each sit on a
// 16-byte boundary of their own and are written whole, so that the generator's reads of them
// are forwarded from the stores of place() and no query waits on the previous one's. The cache
// fields follow the result cache's rules: threadIndex below the renderer's thread count, index
// 0, a tag never 0 and fresh for every evaluation unless a benchmark asks for hits.
using BenchPoint = harness::TestShadingContext;
static_assert(alignof(BenchPoint) == 16, "uvw and duvw each on a 16-byte boundary");

// A "BitmapBuffer" whose sampler does no work of its own: both lookups answer (u, v, 0, 1).
// Thread-safe, as it writes nothing but the result.
class NoWorkBitmap final : public KivoUtils::KivoPlugin, public KivoUtils::BitmapSampler {
public:
    explicit NoWorkBitmap(KivoUtils::KivoPluginDesc* desc) : KivoPlugin(desc) {}
    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }
    void getSize(int* width, int* height) override;
    void lookupColor(KivoUtils::AColor* result, const float* uv, int mode) override;
    void lookupColorFiltered(KivoUtils::AColor* result, const float* uv, const float* duv,
                             int tiling) override;
};

// A "BitmapBuffer" class that makes its instances with another class (the reference host's or
// the no-work one) and remembers the last one, so that a benchmark can call the very sampler
// the texture bound.
class RecordingBitmapClass final : public KivoUtils::KivoPluginDesc {
public:
    // inner makes the instances; null makes NoWorkBitmap instances.
    explicit RecordingBitmapClass(PluginDesc* inner);

    KivoUtils::PluginId getClassId() override { return 0x42454E43ull; }
    PluginBase* newPlugin(void* hostData) override;
    void deletePlugin(PluginBase* instance) override;
    int supportsInterface(KivoUtils::PluginId id) override;
    const char* getName() override { return "BitmapBuffer"; }

    // The sampler of the last instance made, or null.
    KivoUtils::BitmapSampler* lastSampler() const { return sampler; }

private:
    KivoUtils::KivoParameterListDesc rows;
    PluginDesc* inner;
    KivoUtils::BitmapSampler* sampler = nullptr;
};

// Which "BitmapBuffer" a texture binds.
enum class Sampler { Reference, NoWork };

// One TexCustomBitmap instance of the loaded plug-in and its outputs, in a render of its own
// renderer: render and frame begin are done, and the bitmap is bound by a first query.
struct Texture {
    PluginDesc* desc = nullptr;
    PluginBase* instance = nullptr;
    KivoUtils::KivoPluginInterface* plugin = nullptr;
    KivoUtils::KivoParameterList* params = nullptr;
    KivoUtils::TextureInterface* color = nullptr;
    KivoUtils::TextureFloatInterface* alpha = nullptr;
    KivoUtils::TextureFloatInterface* intensity = nullptr;
    KivoUtils::KivoRenderer* renderer = nullptr;
    PluginBase* attributes = nullptr;             // offers "bmpname"
    KivoUtils::BitmapSampler* sampler = nullptr;  // the one it bound
};

// A parameter change made before render begin; exactly one of the values applies, as kind says.
struct Param {
    enum class Kind { Int, Float };
    std::string name;
    Kind kind;
    int intValue;
    float floatValue;
    static Param integer(const std::string& name, int value) {
        return Param{name, Kind::Int, value, 0.0f};
    }
    static Param real(const std::string& name, float value) {
        return Param{name, Kind::Float, 0, value};
    }
};

class BenchHost {
public:
    // Loads the plug-in at pluginPath; the reference "BitmapBuffer" reads bitmaps from
    // textureFolder. Throws refhost::HostError or std::runtime_error.
    BenchHost(const std::string& pluginPath, const std::string& textureFolder);
    // Ends every texture's frame and render and deletes it.
    ~BenchHost();
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    // A new texture whose "bmpname" is bitmap, with params set, rendered by the renderer that
    // offers sampler; render begin, frame begin and a binding query done. Throws
    // std::runtime_error when a parameter is refused or the binding finds no sampler.
    Texture* addTexture(Sampler sampler, const std::string& bitmap,
                        const std::vector<Param>& params);
    // Frame end and a new frame begin for every texture: every cache entry is emptied. Only
    // while no query runs.
    void newFrame();

    KivoUtils::KivoRenderer* renderer(Sampler sampler);
    // The generator on every texture's "uvwgen".
    KivoUtils::UvwGenerator* uvwGenerator() { return &generator; }
    // A point of texture's render on that render thread: filtering and caching on, index 0,
    // tag 1.
    BenchPoint pointFor(const Texture& texture, int threadIndex) const;

private:
    refhost::MessageLog log{stderr};
    refhost::ClassTable table;
    refhost::ImageStore store;
    refhost::TexturePaths paths;
    refhost::BitmapBufferClass referenceClass{store, paths};
    RecordingBitmapClass referenceBitmaps{&referenceClass};
    RecordingBitmapClass noWorkBitmaps{nullptr};
    harness::TestClassRegistry referenceRegistry{&referenceBitmaps};
    harness::TestClassRegistry noWorkRegistry{&noWorkBitmaps};
    refhost::Renderer referenceRenderer{kMaxThreads, &log, &referenceRegistry};
    refhost::Renderer noWorkRenderer{kMaxThreads, &log, &noWorkRegistry};
    // Answers the point's sample; no transform.
    harness::TestUvwGenerator generator;
    std::vector<std::unique_ptr<refhost::AttributeSource>> sources;
    std::vector<std::unique_ptr<Texture>> textures;
    std::unique_ptr<refhost::PluginLibrary> library;
};

}  // namespace bench
