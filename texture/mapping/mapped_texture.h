// The base of every texture looked up by UVW: the mapping parameters, UVW from the generator
// on "uvwgen", placement, tiling, jitter and UV noise, then the subclass's sampling.
#pragma once

#include "host/uvw_generator.h"
#include "noise/noise_params.h"
#include "texture/common/common_texture.h"
#include "texture/mapping/mapped_texture_param_desc.h"
#include "texture/mapping/tile_pair_memo.h"

class MappedTexture : public CommonTexture {
public:
    // flags selects the optional parameters (kMappingHas*); the common texture gets flags + 4,
    // so that the texture holds the noise service.
    MappedTexture(KivoUtils::KivoPluginDesc* desc, int flags);
    ~MappedTexture() override = default;

    // The sample at the mapped UVW, filtered when the context asks for it; (0, 0, 0, 0) with
    // *valid false when the point has no valid UVW, and then nothing is sampled.
    KivoUtils::AColor getMappedColor(const KivoUtils::ShadingContext& sc, bool* valid) override;
    // The sampled data's bounds, as sampleColorBounds gives them.
    void getMappedColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override;
    // The UVW-space gradient taken back through the generator's transform, each axis of the
    // inverse normalised; (0, 0, 0) with *valid false without a valid UVW, and (0, 0, 0) with
    // *valid true for a singular transform.
    KivoUtils::Vector getMappedGradient(const KivoUtils::ShadingContext& sc, bool* valid) override;

    // Point sample at a mapped UVW.
    virtual KivoUtils::AColor sampleColor(const KivoUtils::ShadingContext& sc,
                                          const KivoUtils::Vector& uvw) = 0;
    // Filtered sample at a mapped UVW with its footprint duvw.
    virtual KivoUtils::AColor sampleColorFiltered(const KivoUtils::ShadingContext& sc,
                                                  const KivoUtils::Vector& uvw,
                                                  const KivoUtils::Vector& duvw) = 0;
    // Lower and upper bounds of every sampled colour.
    virtual void sampleColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) = 0;
    // UVW-space gradient at a mapped UVW with its footprint duvw.
    virtual KivoUtils::Vector sampleGradient(const KivoUtils::ShadingContext& sc,
                                             const KivoUtils::Vector& uvw,
                                             const KivoUtils::Vector& duvw) = 0;
    // The UVW before placement: the generator's, or with 3D mapping the context's point.
    // Clears *valid without a generator, when the generator clears it, and with wrap off for
    // a component beyond +-1.000001.
    virtual void getRawUVW(const KivoUtils::ShadingContext& sc, KivoUtils::Vector* uvw,
                           bool* valid);

    // The UVW pipeline: raw UVW, the generator's derivative (when wanted), placement, UV
    // noise. Clears *valid, leaving *uvw and *duvw unspecified, when the point has no valid
    // UVW, and also when the UVW it reaches is not finite in every component.
    void mapUVW(const KivoUtils::ShadingContext& sc, KivoUtils::Vector* uvw,
                KivoUtils::Vector* duvw, bool* valid, bool wantDerivative);

    // The common per-frame steps, then the noise scale 1 / uv_noise_size, in the place mode
    // the render threads' tile pair slots, and the generator lookup; without a generator it writes
    // "[CommonMappedTexture] No uvw generator specified.\n" to the renderer's message log, when
    // there is one. A texture on "uvwgen" is refused (lookUpUvwGenerator) with a line of its own
    // instead, and the texture goes on without a generator.
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;

    int wrap = 1;
    int tile = 0;
    int use_3d_mapping = 0;
    PluginBase* uvwgen = nullptr;
    KivoUtils::UvwGenerator* uvwGenerator = nullptr;
    float u = 0.0f, v = 0.0f, w = 1.0f, h = 1.0f;
    float jitter = 0.0f;
    int tile_u = 0, tile_v = 0;
    int placement_type = 0;
    int uv_noise_on = 0, uv_noise_animate = 0;
    float uv_noise_size = 1.0f, uv_noise_amount = 1.0f, uv_noise_levels = 1.0f,
          un_noise_phase = 0.0f;
    NoiseParams noiseParams;

private:
    TilePairMemo tilePairs;
};
