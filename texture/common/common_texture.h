// The base of every colour texture of this library: the common parameters, the colour stage
// that turns a subclass's raw colour into the texture's result, the derived outputs, the
// per-thread result cache and the hold on the shared noise service.
#pragma once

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

class CommonTexture : public KivoUtils::KivoTexture {
public:
    CommonTexture(KivoUtils::KivoPluginDesc* desc, int flags);
    ~CommonTexture() override;

    // The raw colour at the point; clears *valid when the point has no valid UVW.
    virtual KivoUtils::AColor getMappedColor(const KivoUtils::ShadingContext& sc,
                                             bool* valid) = 0;
    virtual void getMappedColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) = 0;
    virtual KivoUtils::Vector getMappedGradient(const KivoUtils::ShadingContext& sc,
                                                bool* valid) = 0;

    // The colour stage; the result cache serves repeated asks at one point.
    KivoUtils::AColor evalColor(const KivoUtils::ShadingContext& sc) override;
    void evalColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override;
    KivoUtils::Vector evalGradient(const KivoUtils::ShadingContext& sc) override;

    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    void renderEnd(KivoUtils::KivoRenderer* renderer) override;
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;

protected:
    // The per-frame reset of frameBegin, for overrides that repeat it instead of calling it.
    void beginFrameCache(KivoUtils::KivoRenderer* renderer);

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
};
