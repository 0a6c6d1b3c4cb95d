// The base of every texture looked up by UVW: the mapping parameters, UVW from the generator
// on "uvwgen", placement, tiling, jitter and UV noise, then the subclass's sampling.
#pragma once

#include "host/uvw_generator.h"
#include "noise/noise_params.h"
#include "texture/common/common_texture.h"
#include "texture/mapping/mapped_texture_param_desc.h"

class MappedTexture : public CommonTexture {
public:
    // flags selects the optional parameters; the common texture gets flags + 4, so that the
    // texture holds the noise service.
    MappedTexture(KivoUtils::KivoPluginDesc* desc, int flags);

    KivoUtils::AColor getMappedColor(const KivoUtils::ShadingContext& sc, bool* valid) override;
    void getMappedColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override;
    KivoUtils::Vector getMappedGradient(const KivoUtils::ShadingContext& sc,
                                        bool* valid) override;

    // Point sample at a placed UVW.
    virtual KivoUtils::AColor sampleColor(const KivoUtils::ShadingContext& sc,
                                          const KivoUtils::Vector& uvw) = 0;
    // Filtered sample at a placed UVW with its footprint.
    virtual KivoUtils::AColor sampleColorFiltered(const KivoUtils::ShadingContext& sc,
                                                  const KivoUtils::Vector& uvw,
                                                  const KivoUtils::Vector& duvw) = 0;
    virtual void sampleColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) = 0;
    // UVW-space gradient at a placed UVW.
    virtual KivoUtils::Vector sampleGradient(const KivoUtils::ShadingContext& sc,
                                             const KivoUtils::Vector& uvw,
                                             const KivoUtils::Vector& duvw) = 0;
    // The UVW before placement; clears *valid when there is none.
    virtual void getRawUVW(const KivoUtils::ShadingContext& sc, KivoUtils::Vector* uvw,
                           bool* valid);

    // The UVW pipeline: raw UVW, derivative (when wanted), placement, UV noise.
    void mapUVW(const KivoUtils::ShadingContext& sc, KivoUtils::Vector* uvw,
                KivoUtils::Vector* duvw, bool* valid, bool wantDerivative);

    // Repeats the common per-frame reset, then sets the noise scale and looks the generator up.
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
};
