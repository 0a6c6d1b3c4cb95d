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
