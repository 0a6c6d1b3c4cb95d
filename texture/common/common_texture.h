// The base of every colour texture of this library: the common parameters, the colour stage
// that turns a subclass's raw colour into the texture's result, the derived outputs, the
// per-thread result cache and the hold on the shared noise service.
#pragma once

#include <cstdint>

#include "host/kivo_texture.h"
#include "texture/common/output_textures.h"
#include "texture/common/result_cache.h"

class NoiseInterface;

// Values of compatibility_with.
constexpr int kCompatibility3dsMax = 0;
constexpr int kCompatibilityMaya = 1;

// Bit of the flags word that makes a texture hold the noise service.
constexpr int kTextureHoldsNoise = 4;

// A raw alpha below this (bits 0xDCDE0B6B) marks a point without colour.
constexpr float kNoColorMarker = -5e17f;

// Colour of a point without valid UVW when no "nouvw_color" is connected.
constexpr KivoUtils::AColor kNoUvwColor = {0.5f, 0.5f, 0.5f, 1.0f};

// A subclass's raw colour at a point, and whether the point had a valid UVW; the colour is
// (0, 0, 0, 0) without one.
struct RawColor {
    KivoUtils::AColor color;
    bool valid;
};

// The colour stage's parameters at their defaults, as constants named like CommonTexture's
// parameter caches: nothing connected, no inversion, no alpha from intensity, the 3ds Max
// order. A fast path runs the stage's functions (below) with these, where the general path
// runs them with the texture's caches; the compiler then drops every step that does nothing.
struct DefaultColorStage {
    static constexpr KivoUtils::TextureInterface* color_mult = nullptr;
    static constexpr KivoUtils::TextureInterface* color_offset = nullptr;
    static constexpr KivoUtils::TextureFloatInterface* alpha_mult = nullptr;
    static constexpr KivoUtils::TextureFloatInterface* alpha_offset = nullptr;
    static constexpr KivoUtils::TextureInterface* nouvw_color = nullptr;
    static constexpr int alpha_from_intensity = 0;
    static constexpr int invert = 0;
    static constexpr int invert_alpha = 1;
    static constexpr int compatibility_with = kCompatibility3dsMax;
};

class CommonTexture : public KivoUtils::KivoTexture {
public:
    // Binds the common parameters and the four outputs through the instance's parameter
    // list (none are bound when the descriptor gives no list). flags with the bit 4 makes
    // the texture hold the shared noise service from render begin to render end.
    CommonTexture(KivoUtils::KivoPluginDesc* desc, int flags);
    // Frees the result cache and gives back a noise reference still held (a texture deleted
    // during a render) on the renderer it was taken from.
    ~CommonTexture() override;

    // The raw colour at the point. The caller sets *valid to true; the subclass clears it
    // when the point has no valid UVW.
    virtual KivoUtils::AColor getMappedColor(const KivoUtils::ShadingContext& sc, bool* valid) = 0;
    // Lower and upper bounds of every raw colour.
    virtual void getMappedColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) = 0;
    // The gradient of the raw colour at the point; same *valid convention.
    virtual KivoUtils::Vector getMappedGradient(const KivoUtils::ShadingContext& sc,
                                                bool* valid) = 0;

    // The texture's colour at the point: the raw colour through the colour stage, in the
    // order compatibility_with selects, unclamped except by inversion. Repeated asks at one
    // thread, index and tag within a frame are served by the result cache. Never fails: no
    // valid UVW gives the "nouvw_color" colour, or (0.5, 0.5, 0.5, 1) without one.
    KivoUtils::AColor evalColor(const KivoUtils::ShadingContext& sc) override;
    // Bounds of every colour evalColor can give, from the raw bounds and the bounds of the
    // connected multipliers and offsets.
    void evalColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override;
    // The gradient of the texture's colour; (0, 0, 0) without valid UVW and "nouvw_color".
    KivoUtils::Vector evalGradient(const KivoUtils::ShadingContext& sc) override;

    // Builds the result cache afresh for the renderer's thread count and takes the noise
    // service when flags has the bit 4. A reference still held from a render begin without
    // render end is given back first, as renderEnd would.
    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    // Frees the result cache and gives the noise service back on the renderer it was taken
    // from, whatever renderer the call names.
    void renderEnd(KivoUtils::KivoRenderer* renderer) override;
    // The host's default frame begin, then the cache built (when missing) and emptied.
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;

protected:
    // evalColor after the result cache's lookup missed, with the texture's own parameters and
    // getMappedColor; table (may be null) is the lookup's.
    KivoUtils::AColor evalColorMissed(const KivoUtils::ShadingContext& sc,
                                      std::uint32_t contextFlags, ResultTable* table);
    // The colour of a query that the result cache did not answer: raw() gives the RawColor,
    // stage the colour stage's parameters (the texture itself, or DefaultColorStage), and the
    // result is stored in table (may be null) when the stage allows it.
    template <typename Stage, typename Raw>
    static KivoUtils::AColor missedColor(const Stage& stage, const KivoUtils::ShadingContext& sc,
                                         std::uint32_t contextFlags, ResultTable* table, Raw raw);

    // All that frameBegin does: the host's default frame begin, the cache build when no
    // cache exists, the emptying of every entry. For frame-begin overrides that repeat these
    // steps instead of calling frameBegin.
    void beginFrameCache(KivoUtils::KivoRenderer* renderer);
    // The result table that serves a colour query's lookup and store, found once; null when
    // the cache is not built or the context asks for no cache, and the query runs uncached.
    ResultTable* queryTable(const KivoUtils::ShadingContext& sc, std::uint32_t contextFlags) const {
        if (resultCache.tables == nullptr || (contextFlags & KivoUtils::kContextNoResultCache)) {
            return nullptr;
        }
        return resultCache.tableFor(sc);
    }

private:
    // The noise service published on the renderer, or a new one published there; its
    // reference count raised. Null without a renderer. A renderer whose attachInterface
    // raises gets no service: the new one is destroyed and the failure passes on.
    static NoiseInterface* acquireNoiseService(KivoUtils::KivoRenderer* renderer);
    // Lowers the held service's count; the last holder withdraws it from noiseRenderer, the
    // renderer it was taken from, and destroys it. Leaves noiseService and noiseRenderer null.
    void releaseNoiseService();

public:
    CommonTransparencyTex transparencyTex;
    CommonAlphaTex alphaTex;
    CommonIntensTex intensityTex;
    KivoUtils::TextureInterface* color_mult = nullptr;
    KivoUtils::TextureInterface* color_offset = nullptr;
    KivoUtils::TextureFloatInterface* alpha_mult = nullptr;
    KivoUtils::TextureFloatInterface* alpha_offset = nullptr;
    int alpha_from_intensity = 0;
    int invert = 0;
    int invert_alpha = 1;
    KivoUtils::TextureInterface* nouvw_color = nullptr;
    ResultCache resultCache;
    int compatibility_with = kCompatibility3dsMax;
    int flags;
    NoiseInterface* noiseService = nullptr;
    // The renderer noiseService was taken from; null while none is held. A texture holds at
    // most one reference, and gives it back on this renderer only.
    KivoUtils::KivoRenderer* noiseRenderer = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The colour stage, written once for the general path and the default one. Stage is
// CommonTexture or DefaultColorStage. It is single precision throughout and its results are
// compared to the last bit, so each expression keeps the order of its operations as written.

namespace color_stage {

// The connected inputs are copied into locals that are not const: GCC would fold a const copy
// of DefaultColorStage's null and warn of a call through it in the branch it then drops.

inline float intensity(float r, float g, float b) { return ((r + g) + b) / 3.0f; }

inline float luminance(float r, float g, float b) { return (0.3f * r + 0.59f * g) + 0.11f * b; }

// Clamps below at 0 only; NaN passes through.
inline float inverted(float x) {
    const float y = 1.0f - x;
    return y < 0.0f ? 0.0f : y;
}

inline KivoUtils::AColor invertedColor(KivoUtils::AColor c, bool withAlpha) {
    c.r = inverted(c.r);
    c.g = inverted(c.g);
    c.b = inverted(c.b);
    if (withAlpha) c.alpha = inverted(c.alpha);
    return c;
}

// The colour of a point without valid UVW: "nouvw_color"'s (its luminance as alpha in the Maya
// order), or kNoUvwColor without one. Never stored.
template <typename Stage>
KivoUtils::AColor noUvwColor(const Stage& stage, const KivoUtils::ShadingContext& sc) {
    KivoUtils::TextureInterface* input = stage.nouvw_color;
    if (!input) return kNoUvwColor;
    const KivoUtils::AColor n = input->evalColor(sc);
    if (stage.compatibility_with == kCompatibilityMaya) {
        return KivoUtils::AColor{n.r, n.g, n.b, luminance(n.r, n.g, n.b)};
    }
    return n;
}

// The steps after the marker test and the sign-only pass: inversion and alpha from intensity
// where the Maya order puts them, the connected multipliers and offsets, then the 3ds Max
// order's inversion and alpha.
template <typename Stage>
KivoUtils::AColor shadedColor(KivoUtils::AColor c, const Stage& stage,
                              const KivoUtils::ShadingContext& sc) {
    if (stage.compatibility_with == kCompatibilityMaya) {
        if (stage.invert) c = invertedColor(c, stage.invert_alpha != 0);
        if (stage.alpha_from_intensity) c.alpha = luminance(c.r, c.g, c.b);
    }
    if (KivoUtils::TextureInterface* mult = stage.color_mult) {
        const KivoUtils::AColor m = mult->evalColor(sc);
        c.r = c.r * m.r;
        c.g = c.g * m.g;
        c.b = c.b * m.b;
    }
    if (KivoUtils::TextureInterface* offset = stage.color_offset) {
        const KivoUtils::AColor o = offset->evalColor(sc);
        c.r = c.r + o.r;
        c.g = c.g + o.g;
        c.b = c.b + o.b;
    }
    if (KivoUtils::TextureFloatInterface* mult = stage.alpha_mult) {
        c.alpha = c.alpha * mult->evalFloat(sc);
    }
    if (KivoUtils::TextureFloatInterface* offset = stage.alpha_offset) {
        c.alpha = c.alpha + offset->evalFloat(sc);
    }
    if (stage.compatibility_with == kCompatibility3dsMax) {
        if (stage.invert) c = invertedColor(c, stage.invert_alpha != 0);
        if (stage.alpha_from_intensity == 1) {
            c.alpha = intensity(c.r, c.g, c.b);
        } else if (stage.alpha_from_intensity == 2) {
            c.alpha = 1.0f;
        }
    }
    return c;
}

// True when the raw colour of a point with valid UVW carries the no-colour marker and the
// order drops it (3ds Max): the colour is then (0, 0, 0, 0), not stored.
template <typename Stage>
bool dropped(const KivoUtils::AColor& c, const Stage& stage) {
    return c.alpha < kNoColorMarker && stage.compatibility_with == kCompatibility3dsMax;
}

// The colour stage on the raw colour of a point with valid UVW that is not dropped: a marked
// colour loses its alpha, a sign-only pass only negates r, g and b when inverting, and any
// other query goes through shadedColor. The result is stored unless the pass is sign-only.
template <typename Stage>
KivoUtils::AColor stagedColor(KivoUtils::AColor c, const Stage& stage,
                              const KivoUtils::ShadingContext& sc, std::uint32_t contextFlags) {
    if (c.alpha < kNoColorMarker) c.alpha = 0.0f;
    if (contextFlags & KivoUtils::kContextSignOnly) {
        if (stage.invert) {
            c.r = 0.0f - c.r;
            c.g = 0.0f - c.g;
            c.b = 0.0f - c.b;
        }
        return c;
    }
    return shadedColor(c, stage, sc);
}

// True when stagedColor would give c as it is: no marker, the 3ds Max order, no inversion, no
// alpha from intensity and nothing connected. Lets the query keep its colour where the lookup
// wrote it; with DefaultColorStage every test but the marker's is a constant.
template <typename Stage>
bool passesThrough(const KivoUtils::AColor& c, const Stage& stage) {
    const bool steps = (stage.invert != 0) | (stage.alpha_from_intensity != 0) |
                       (stage.compatibility_with != kCompatibility3dsMax);
    const bool connected = (stage.color_mult != nullptr) | (stage.color_offset != nullptr) |
                           (stage.alpha_mult != nullptr) | (stage.alpha_offset != nullptr);
    return !(c.alpha < kNoColorMarker) && !steps && !connected;
}

}  // namespace color_stage

template <typename Stage, typename Raw>
KivoUtils::AColor CommonTexture::missedColor(const Stage& stage,
                                             const KivoUtils::ShadingContext& sc,
                                             std::uint32_t contextFlags, ResultTable* table,
                                             Raw raw) {
    // r is the one colour of the query: the lookup writes it, the stage works on it, and it
    // is stored and returned from where it lies, so that no copy of it waits on the lookup.
    RawColor r = raw();
    if (!r.valid) return color_stage::noUvwColor(stage, sc);
    if (color_stage::dropped(r.color, stage)) return KivoUtils::AColor{0.0f, 0.0f, 0.0f, 0.0f};
    if (!color_stage::passesThrough(r.color, stage)) {
        r.color = color_stage::stagedColor(r.color, stage, sc, contextFlags);
    }
    if (table && !(contextFlags & KivoUtils::kContextSignOnly)) {
        table->put(sc.cacheIndex(), sc.cacheTag(), r.color);
    }
    return copyByHalves(r.color);
}
