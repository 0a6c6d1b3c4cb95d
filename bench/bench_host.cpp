/*
 * Builds textures of a loaded plug-in until they are ready to query, and later ends and deletes
 * them. A recording class stands between each texture and the bitmap class it binds. addTexture
 * sets parameters, begins render and frame, then makes one query; the bitmap instance made during
 * it leaves its sampler in the recording class, where addTexture picks it up. That record is a
 * single slot per class with no lock, so textures must be added one at a time.
 */
#include "bench/bench_host.h"

#include <stdexcept>

#include "host/identifiers.h"

namespace bench {

using KivoUtils::AColor;
using KivoUtils::Vector;

// The cast picks the BitmapSampler base explicitly, and newPlugin below casts the answer back to
// that same base; other ids go to KivoPlugin.
PluginInterface* NoWorkBitmap::findInterface(KivoUtils::PluginId id) {
    if (id == KivoUtils::kBitmapSamplerId) return static_cast<KivoUtils::BitmapSampler*>(this);
    return KivoPlugin::findInterface(id);
}

void NoWorkBitmap::getSize(int* width, int* height) {
    if (width) *width = 1;
    if (height) *height = 1;
}

// Reads two floats from uv and ignores the mode: uv (0.25, 0.75) gives (0.25, 0.75, 0, 1).
void NoWorkBitmap::lookupColor(AColor* result, const float* uv, int) {
    *result = AColor{uv[0], uv[1], 0.0f, 1.0f};
}

void NoWorkBitmap::lookupColorFiltered(AColor* result, const float* uv, const float*, int) {
    *result = AColor{uv[0], uv[1], 0.0f, 1.0f};
}

RecordingBitmapClass::RecordingBitmapClass(PluginDesc* inner)
    : KivoPluginDesc(&rows), inner(inner) {}

PluginBase* RecordingBitmapClass::newPlugin(void* hostData) {
    PluginBase* made = inner ? inner->newPlugin(hostData) : new NoWorkBitmap(this);
    sampler = made ? static_cast<KivoUtils::BitmapSampler*>(
                         made->findInterface(KivoUtils::kBitmapSamplerId))
                   : nullptr;
    return made;
}

void RecordingBitmapClass::deletePlugin(PluginBase* instance) {
    if (!instance) return;
    if (inner) {
        inner->deletePlugin(instance);
    } else {
        // Without an inner class newPlugin makes only NoWorkBitmap instances, which is what makes
        // this downcast valid.
        delete static_cast<NoWorkBitmap*>(instance);
    }
}

int RecordingBitmapClass::supportsInterface(KivoUtils::PluginId id) {
    return id == KivoUtils::EXT_KIVO_PLUGIN || id == KivoUtils::kBitmapSamplerId;
}

BenchHost::BenchHost(const std::string& pluginPath, const std::string& textureFolder) {
    paths.setTextureFolder(textureFolder);
    library = std::make_unique<refhost::PluginLibrary>(pluginPath, table);
}

BenchHost::~BenchHost() {
    // Frame end comes before render end, the reverse of addTexture, and the instances go before
    // the library is released, since their code lives in it.
    for (const auto& t : textures) {
        t->plugin->frameEnd(t->renderer);
        t->plugin->renderEnd(t->renderer);
        t->desc->deletePlugin(t->instance);
    }
    textures.clear();
    library.reset();
}

KivoUtils::KivoRenderer* BenchHost::renderer(Sampler sampler) {
    return sampler == Sampler::Reference ? &referenceRenderer : &noWorkRenderer;
}

// Leaves the UVW unset, so the caller must place() a sample before evaluating. threadIndex must
// stay below kMaxThreads, the thread count both renderers are built with.
BenchPoint BenchHost::pointFor(const Texture& texture, int threadIndex) const {
    BenchPoint p;
    p.filtering = 1;
    p.thread = threadIndex;
    p.index = 0;
    p.tag = 1;
    p.flags = 0;
    p.render = texture.renderer;
    p.attributes = texture.attributes;
    return p;
}

Texture* BenchHost::addTexture(Sampler sampler, const std::string& bitmap,
                               const std::vector<Param>& params) {
    auto t = std::make_unique<Texture>();
    t->desc = table.findPluginDesc("TexCustomBitmap");
    if (!t->desc) throw std::runtime_error("the plug-in has no class TexCustomBitmap");
    t->instance = t->desc->newPlugin(nullptr);
    if (!t->instance) throw std::runtime_error("TexCustomBitmap's newPlugin answered null");
    t->plugin = static_cast<KivoUtils::KivoPluginInterface*>(
        t->instance->findInterface(KivoUtils::EXT_KIVO_PLUGIN));
    t->params = t->plugin ? t->plugin->paramList : nullptr;
    if (!t->params) {
        // The texture is not in textures yet, so the destructor would not reach this instance.
        t->desc->deletePlugin(t->instance);
        throw std::runtime_error("TexCustomBitmap has no parameter list");
    }
    textures.push_back(std::move(t));
    Texture& tex = *textures.back();

    std::string error;
    if (!tex.params->setPlugin("uvwgen", &generator, &error)) throw std::runtime_error(error);
    for (const Param& p : params) {
        const bool ok = p.kind == Param::Kind::Int
                            ? tex.params->setInt(p.name.c_str(), p.intValue, &error)
                            : tex.params->setFloat(p.name.c_str(), p.floatValue, &error);
        if (!ok) throw std::runtime_error(error);
    }
    tex.color = tex.params->outputTexture("color");
    tex.alpha = tex.params->outputTextureFloat("out_alpha");
    tex.intensity = tex.params->outputTextureFloat("out_intensity");
    if (!tex.color || !tex.alpha || !tex.intensity) {
        throw std::runtime_error("TexCustomBitmap lacks one of its outputs");
    }

    // Held by pointer so that the address kept in tex.attributes survives growth of the vector.
    sources.push_back(std::make_unique<refhost::AttributeSource>());
    sources.back()->setString("bmpname", bitmap);
    tex.attributes = sources.back().get();
    tex.renderer = renderer(sampler);

    tex.plugin->renderBegin(tex.renderer);
    tex.plugin->frameBegin(tex.renderer);
    // The first query of the render binds the bitmap; the benchmarks measure bound textures.
    RecordingBitmapClass& bitmaps =
        sampler == Sampler::Reference ? referenceBitmaps : noWorkBitmaps;
    // The recorder keeps its sampler from one texture to the next. If a second texture bound
    // nothing, lastSampler() would still answer the first one's, so a null check alone would miss
    // it; comparing with the earlier value catches it.
    KivoUtils::BitmapSampler* before = bitmaps.lastSampler();
    BenchPoint p = pointFor(tex, 0);
    // Points from pointFor also start at tag 1, so this query's answer should not be left in the
    // result cache for them to hit.
    p.flags = KivoUtils::kContextNoResultCache;
    p.place(UvwSample{Vector{0.5f, 0.5f, 0.0f}, Vector{0.01f, 0.01f, 0.0f}});
    tex.color->evalColor(p);
    tex.sampler = bitmaps.lastSampler();
    if (!tex.sampler || tex.sampler == before) {
        throw std::runtime_error("the texture bound no \"BitmapBuffer\" sampler for " + bitmap);
    }
    return &tex;
}

// Render end is not called, so the render begun in addTexture continues across frames.
void BenchHost::newFrame() {
    for (const auto& t : textures) {
        t->plugin->frameEnd(t->renderer);
        t->plugin->frameBegin(t->renderer);
    }
}

}  // namespace bench
