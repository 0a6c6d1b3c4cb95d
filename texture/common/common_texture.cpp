#include "texture/common/common_texture.h"

#include "host/identifiers.h"
#include "host/parameter_list.h"
#include "host/renderer.h"
#include "host/shading_context.h"
#include "noise/noise_interface.h"

using KivoUtils::AColor;
using KivoUtils::KivoRenderer;
using KivoUtils::ShadingContext;
using KivoUtils::TextureFloatInterface;
using KivoUtils::TextureInterface;
using KivoUtils::Vector;

namespace {

using color_stage::intensity;
using color_stage::invertedColor;

float min4(float a, float b, float c, float d) {
    float m = a;
    if (b < m) m = b;
    if (c < m) m = c;
    if (d < m) m = d;
    return m;
}

float max4(float a, float b, float c, float d) {
    float m = a;
    if (b > m) m = b;
    if (c > m) m = c;
    if (d > m) m = d;
    return m;
}

// Bounds of x op y for x in [xl, xu] and y in [yl, yu], from the four corner values.
template <typename Op>
void combineBounds(float* lower, float* upper, float yl, float yu, Op op) {
    const float xl = *lower;
    const float xu = *upper;
    const float a = op(xl, yl), b = op(xl, yu), c = op(xu, yl), d = op(xu, yu);
    *lower = min4(a, b, c, d);
    *upper = max4(a, b, c, d);
}

float times(float x, float y) { return x * y; }
float plus(float x, float y) { return x + y; }

}  // namespace

CommonTexture::CommonTexture(KivoUtils::KivoPluginDesc* desc, int flags)
    : KivoTexture(desc), flags(flags) {
    TextureInterface* self = this;
    if (KivoUtils::KivoParameterList* list = paramList) {
        list->setParamCache("compatibility_with", &compatibility_with);
        list->setParamCache("alpha_from_intensity", &alpha_from_intensity);
        list->setParamCache("invert", &invert);
        list->setParamCache("invert_alpha", &invert_alpha);
        list->setParamCache("color_mult", &color_mult);
        list->setParamCache("color_offset", &color_offset);
        list->setParamCache("alpha_mult", &alpha_mult);
        list->setParamCache("alpha_offset", &alpha_offset);
        list->setParamCache("nouvw_color", &nouvw_color);

        list->setOutputParamCache("color", self);
        list->setOutputParamCache("out_transparency", &transparencyTex);
        list->setOutputParamCache("out_alpha", &alphaTex);
        list->setOutputParamCache("out_intensity",
                                  static_cast<TextureFloatInterface*>(&intensityTex));
    }
    transparencyTex.parent = self;
    alphaTex.parent = self;
    intensityTex.parent = self;
    noiseService = nullptr;
}

// The cache frees itself. A texture deleted during a render (or after a render begin without
// render end) still holds its noise reference: left alone, the service would stay published
// on a renderer that no texture renders on, and its tables would never be freed.
CommonTexture::~CommonTexture() { releaseNoiseService(); }

AColor CommonTexture::evalColor(const ShadingContext& sc) {
    const std::uint32_t contextFlags = sc.contextFlags();
    ResultTable* const table = queryTable(sc, contextFlags);
    AColor hit;
    if (table && table->find(sc.cacheIndex(), sc.cacheTag(), &hit)) return hit;
    return evalColorMissed(sc, contextFlags, table);
}

AColor CommonTexture::evalColorMissed(const ShadingContext& sc, std::uint32_t contextFlags,
                                      ResultTable* table) {
    return missedColor(*this, sc, contextFlags, table, [this, &sc] {
        RawColor r{AColor{0.0f, 0.0f, 0.0f, 0.0f}, true};
        r.color = getMappedColor(sc, &r.valid);
        return r;
    });
}

void CommonTexture::evalColorBounds(AColor* lower, AColor* upper) {
    getMappedColorBounds(lower, upper);

    if (invert) {
        const AColor a = invertedColor(*lower, invert_alpha != 0);
        const AColor b = invertedColor(*upper, invert_alpha != 0);
        *lower = AColor{a.r < b.r ? a.r : b.r, a.g < b.g ? a.g : b.g, a.b < b.b ? a.b : b.b,
                        a.alpha < b.alpha ? a.alpha : b.alpha};
        *upper = AColor{a.r > b.r ? a.r : b.r, a.g > b.g ? a.g : b.g, a.b > b.b ? a.b : b.b,
                        a.alpha > b.alpha ? a.alpha : b.alpha};
    }
    if (alpha_from_intensity) {
        lower->alpha = intensity(lower->r, lower->g, lower->b);
        upper->alpha = intensity(upper->r, upper->g, upper->b);
    }
    if (color_mult) {
        AColor ml, mu;
        color_mult->evalColorBounds(&ml, &mu);
        combineBounds(&lower->r, &upper->r, ml.r, mu.r, times);
        combineBounds(&lower->g, &upper->g, ml.g, mu.g, times);
        combineBounds(&lower->b, &upper->b, ml.b, mu.b, times);
    }
    if (color_offset) {
        AColor ol, ou;
        color_offset->evalColorBounds(&ol, &ou);
        combineBounds(&lower->r, &upper->r, ol.r, ou.r, plus);
        combineBounds(&lower->g, &upper->g, ol.g, ou.g, plus);
        combineBounds(&lower->b, &upper->b, ol.b, ou.b, plus);
    }
    if (alpha_mult) {
        float fl, fu;
        alpha_mult->evalFloatBounds(&fl, &fu);
        combineBounds(&lower->alpha, &upper->alpha, fl, fu, times);
    }
    if (alpha_offset) {
        float fl, fu;
        alpha_offset->evalFloatBounds(&fl, &fu);
        combineBounds(&lower->alpha, &upper->alpha, fl, fu, plus);
    }
}

Vector CommonTexture::evalGradient(const ShadingContext& sc) {
    bool valid = true;
    Vector g = getMappedGradient(sc, &valid);
    if (!valid) return nouvw_color ? nouvw_color->evalGradient(sc) : Vector{0.0f, 0.0f, 0.0f};

    if (compatibility_with != kCompatibility3dsMax && compatibility_with != kCompatibilityMaya) {
        return g;
    }
    if (invert) g = Vector{0.0f - g.x, 0.0f - g.y, 0.0f - g.z};
    if (compatibility_with == kCompatibilityMaya && color_mult) {
        // The raw colour is asked afresh: neither the cache nor the stage applies here.
        bool unused = true;
        const AColor c = getMappedColor(sc, &unused);
        const float ic = intensity(c.r, c.g, c.b);
        const AColor m = color_mult->evalColor(sc);
        const float im = intensity(m.r, m.g, m.b);
        const Vector gm = color_mult->evalGradient(sc);
        g = Vector{g.x * im + gm.x * ic, g.y * im + gm.y * ic, g.z * im + gm.z * ic};
    }
    return g;
}

void CommonTexture::renderBegin(KivoRenderer* renderer) {
    // A second render begin without render end: the reference of the first is given back,
    // so that it is neither counted twice nor left on a renderer that this texture left.
    releaseNoiseService();
    resultCache.destroy();
    resultCache.build(renderer);
    if (flags & kTextureHoldsNoise) {
        noiseService = acquireNoiseService(renderer);
        if (noiseService) noiseRenderer = renderer;
    }
}

void CommonTexture::renderEnd(KivoRenderer* renderer) {
    (void)renderer;  // the reference goes back where it was taken, whatever the call names
    resultCache.destroy();
    releaseNoiseService();
}

void CommonTexture::frameBegin(KivoRenderer* renderer) { beginFrameCache(renderer); }

void CommonTexture::beginFrameCache(KivoRenderer* renderer) {
    KivoPluginInterface::frameBegin(renderer);
    if (!resultCache.tables) resultCache.build(renderer);
    resultCache.clear();
}

NoiseInterface* CommonTexture::acquireNoiseService(KivoRenderer* renderer) {
    if (!renderer) return nullptr;
    // Whatever answers this identifier on the renderer was published there by a texture of
    // this library, so it is a NoiseInterface.
    if (PluginInterface* found = renderer->findInterface(KivoUtils::EXT_COMMON_TEXTURE_NOISE)) {
        auto* service = static_cast<NoiseInterface*>(found);
        ++service->refCount;
        return service;
    }
    auto* service = new NoiseInterface;
    ++service->refCount;
    try {
        renderer->attachInterface(service, 0);
    } catch (...) {
        // The host's allocation may raise here; the service is then neither published nor
        // held by anyone.
        service->destroy();
        throw;
    }
    return service;
}

void CommonTexture::releaseNoiseService() {
    NoiseInterface* service = noiseService;
    KivoRenderer* renderer = noiseRenderer;
    noiseService = nullptr;
    noiseRenderer = nullptr;
    if (!service) return;
    if (--service->refCount == 0) {
        if (renderer) renderer->detachInterface(service);
        service->destroy();
    }
}
