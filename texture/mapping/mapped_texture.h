// The base of every texture looked up by UVW: the mapping parameters, UVW from the generator
// on "uvwgen", placement, tiling, jitter and UV noise, then the subclass's sampling.
#pragma once

#include <cmath>

#include "host/shading_context.h"
#include "host/uvw_generator.h"
#include "noise/noise_params.h"
#include "texture/common/common_texture.h"
#include "texture/mapping/mapped_texture_param_desc.h"
#include "texture/mapping/placement.h"
#include "texture/mapping/tile_pair_memo.h"

// A mapped UVW and its footprint, and whether the point has a valid UVW; uvw and duvw are
// unspecified when it has none.
struct MappedUvw {
    KivoUtils::Vector uvw;
    KivoUtils::Vector duvw;
    bool valid;
};

// The mapping's modes at their defaults, as constants named like MappedTexture's parameter
// caches: no 3D mapping, wrap on, the whole texture, no UV noise. A fast path runs the mapping
// (MappedTexture::mapUvw) with these, where the general path runs it with the texture's caches.
struct DefaultMapping {
    static constexpr int use_3d_mapping = 0;
    static constexpr int wrap = 1;
    static constexpr int placement_type = kPlacementWhole;
    static constexpr int uv_noise_on = 0;
};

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
    void getRawUVW(const KivoUtils::ShadingContext& sc, KivoUtils::Vector* uvw, bool* valid);

    // The UVW pipeline with the modes of mapping (the texture itself, or DefaultMapping): raw
    // UVW, the generator's derivative (when wanted; else duvw is (0, 0, 0)), placement, UV
    // noise. No valid UVW when the raw UVW has none, when placement refuses the point, and
    // also when the UVW it reaches is not finite in every component.
    template <typename Mapping>
    MappedUvw mapUvw(const Mapping& mapping, const KivoUtils::ShadingContext& sc,
                     bool wantDerivative);
    // mapUvw with the texture's own modes, written through pointers; *duvw is left as it is
    // when no derivative is wanted.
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

protected:
    // The raw colour at the mapped UVW (mapping's modes, with the derivative): lookUp(m), the
    // filtered sample when the context asks for filtering and the point sample otherwise;
    // (0, 0, 0, 0) and not valid without a valid UVW, and then nothing is sampled.
    template <typename Mapping, typename LookUp>
    RawColor mappedColor(const Mapping& mapping, const KivoUtils::ShadingContext& sc,
                         LookUp lookUp);

private:
    // The raw UVW with the modes of mapping; duvw is (0, 0, 0).
    template <typename Mapping>
    MappedUvw rawUvw(const Mapping& mapping, const KivoUtils::ShadingContext& sc) const;
    // The context's point for 3D mapping (see getRawUVW's definition).
    static KivoUtils::Vector pointUvw(const KivoUtils::ShadingContext& sc);
    // Placement in crop or place mode; false when the point falls outside the sector.
    bool placeUvw(const KivoUtils::ShadingContext& sc, MappedUvw* m, bool wantDerivative);
    // uvw with the UV noise offset added.
    KivoUtils::Vector noisedUvw(KivoUtils::Vector uvw) const;

    TilePairMemo tilePairs;
};

// ---------------------------------------------------------------------------------------------
// The mapping, written once for the general path and the default one.

namespace mapping_stage {

// Components beyond these bounds are no valid UVW while wrap is off.
constexpr float kUnwrappedLimit = 1.000001f;

inline bool outsideUnwrappedRange(float c) { return c < -kUnwrappedLimit || c > kUnwrappedLimit; }

inline bool isFinite(const KivoUtils::Vector& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The whole-texture mode (and any unknown mode) leaves the UVW as it is.
inline bool placed(int placement_type) {
    return (placement_type == kPlacementCrop) | (placement_type == kPlacementPlace);
}

}  // namespace mapping_stage

template <typename Mapping>
MappedUvw MappedTexture::rawUvw(const Mapping& mapping, const KivoUtils::ShadingContext& sc) const {
    // Built from values, never through a pointer into the result, so that a query keeps the
    // UVW in registers.
    constexpr KivoUtils::Vector kZero{0.0f, 0.0f, 0.0f};
    if (mapping.use_3d_mapping) return MappedUvw{pointUvw(sc), kZero, true};
    if (!uvwGenerator) return MappedUvw{kZero, kZero, false};
    bool valid = true;
    const KivoUtils::Vector uvw = uvwGenerator->getUVW(sc, &valid);
    if (!mapping.wrap && (mapping_stage::outsideUnwrappedRange(uvw.x) ||
                          mapping_stage::outsideUnwrappedRange(uvw.y) ||
                          mapping_stage::outsideUnwrappedRange(uvw.z))) {
        valid = false;
    }
    return MappedUvw{uvw, kZero, valid};
}

template <typename Mapping>
MappedUvw MappedTexture::mapUvw(const Mapping& mapping, const KivoUtils::ShadingContext& sc,
                                bool wantDerivative) {
    // The generator stays the same throughout the query, as frameBegin alone sets it.
    KivoUtils::UvwGenerator* const generator = uvwGenerator;
    MappedUvw m = rawUvw(mapping, sc);
    if (!m.valid) return m;
    if (generator && wantDerivative) {
        bool unused = false;
        m.duvw = generator->getUVWDerivative(sc, &unused);
    }
    if (mapping_stage::placed(mapping.placement_type) && !placeUvw(sc, &m, wantDerivative)) {
        m.valid = false;
        return m;
    }
    if (mapping.uv_noise_on) m.uvw = noisedUvw(m.uvw);
    // The one finiteness check of the pipeline, last so that it covers a generator's
    // non-finite UVW, a placement made non-finite by its sector size and an overflowing noise
    // offset alike: the sampling never sees such a UVW, and the texture answers its no-UVW
    // colour.
    m.valid = mapping_stage::isFinite(m.uvw);
    return m;
}

template <typename Mapping, typename LookUp>
RawColor MappedTexture::mappedColor(const Mapping& mapping, const KivoUtils::ShadingContext& sc,
                                    LookUp lookUp) {
    const MappedUvw m = mapUvw(mapping, sc, true);
    if (!m.valid) return RawColor{KivoUtils::AColor{0.0f, 0.0f, 0.0f, 0.0f}, false};
    return RawColor{lookUp(m), true};
}
