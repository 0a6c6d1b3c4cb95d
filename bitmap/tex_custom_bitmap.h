// The library's plug-in class: a mapped texture that binds the host's "BitmapBuffer" plug-in
// for "c:/temp/" followed by the shading point's "bmpname" attribute at its first query of a
// render, and samples through that instance's BitmapSampler.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/bitmap_sampler.h"
#include "host/kivo_plugin.h"
#include "support/section_lock.h"
#include "support/string_param.h"
#include "texture/mapping/mapped_texture.h"

class TexCustomBitmap final : public MappedTexture {
public:
    // A mapped texture with the flags word 1 ("tile" only), unbound, "file" set to "".
    explicit TexCustomBitmap(KivoUtils::KivoPluginDesc* desc);
    // An instance still bound (a texture deleted during a render, or after a query outside
    // one) is ended and deleted through its own descriptor, as renderEnd does.
    ~TexCustomBitmap() override;

    // CommonTexture's colour: the result cache's answer, else the raw colour through the
    // colour stage. With every mapping and colour-stage parameter at its default (whole
    // texture, no UV noise, wrap on, no 3D mapping, 3ds Max order, no inversion, no alpha from
    // intensity, no multiplier, offset or "nouvw_color" connected) the same stages run with
    // those defaults as constants (DefaultMapping, DefaultColorStage), so that the steps that
    // do nothing there cost nothing; the results are the same to the bit. The parameters are
    // tested at every query that the cache does not answer, since a host may set them at any
    // time between two queries.
    KivoUtils::AColor evalColor(const KivoUtils::ShadingContext& sc) override;
    // MappedTexture's raw colour, with the lookups below called directly.
    KivoUtils::AColor getMappedColor(const KivoUtils::ShadingContext& sc, bool* valid) override;
    // Binds lazily, then the sampler's point lookup at (uvw.x, uvw.y) with the mode 1;
    // (0, 0, 0, 0) when there is no sampler.
    KivoUtils::AColor sampleColor(const KivoUtils::ShadingContext& sc,
                                  const KivoUtils::Vector& uvw) override;
    // Binds lazily, then the sampler's filtered lookup at (uvw.x, uvw.y) with the footprint
    // (duvw.x, duvw.y) and the current "tile"; (0, 0, 0, 0) when there is no sampler.
    KivoUtils::AColor sampleColorFiltered(const KivoUtils::ShadingContext& sc,
                                          const KivoUtils::Vector& uvw,
                                          const KivoUtils::Vector& duvw) override;
    // (0, 0, 0, 0) and (1, 1, 1, 1); no binding is made.
    void sampleColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override;
    // Finite differences of intensity over the footprint, scaled by -0.01; z is 0. An axis
    // whose footprint is exactly 0 gives the plain difference (0 for equal samples).
    KivoUtils::Vector sampleGradient(const KivoUtils::ShadingContext& sc,
                                     const KivoUtils::Vector& uvw,
                                     const KivoUtils::Vector& duvw) override;

    // The common render begin, then the binding is cleared for the new render; an instance
    // still bound (by a query outside a render, or in a render that had no render end) is
    // released first, as renderEnd would.
    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    // The common render end, then the bound instance's render end and its deletion through
    // its own descriptor (dropped when it has none); unbound afterwards. Whatever renderer
    // the call names, the instance's render end gets the renderer it began with (see
    // releaseBitmap).
    void renderEnd(KivoUtils::KivoRenderer* renderer) override;
    // The texture's own frame begin and end first, then the bound instance's.
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;
    void frameEnd(KivoUtils::KivoRenderer* renderer) override;

    // Non-zero once this render's binding has been attempted, whatever its outcome. Written
    // with release order after bitmapPlugin and bitmapSampler, read with acquire order
    // before the lock is taken.
    std::atomic<std::int32_t> bitmapBound{0};
    KivoUtils::KivoPlugin* bitmapPlugin = nullptr;
    KivoUtils::BitmapSampler* bitmapSampler = nullptr;
    // The renderer bitmapPlugin began its render with (the binding query's); null when no
    // instance is bound.
    KivoUtils::KivoRenderer* bitmapRenderer = nullptr;
    // The renderer of the texture's current render, from render begin to render end; null
    // outside a render.
    KivoUtils::KivoRenderer* renderingOn = nullptr;
    SectionLock bindLock;
    // "file", borrowed name; keeps the last path handed to an instance across renders.
    KivoUtils::DefStringParam fileParam;

private:
    // Mode of the sampler's point lookup.
    static constexpr int kPointLookupMode = 1;

    // True when every parameter that DefaultMapping and DefaultColorStage hold constant has
    // that value here.
    // Combined with | rather than ||: the tests are plain loads, and one branch on their
    // union is cheaper than a branch for each.
    bool atDefaults() const {
        const bool connected = (color_mult != nullptr) | (color_offset != nullptr) |
                               (alpha_mult != nullptr) | (alpha_offset != nullptr) |
                               (nouvw_color != nullptr);
        const bool colorSteps = (invert != 0) | (alpha_from_intensity != 0) |
                                (compatibility_with != kCompatibility3dsMax);
        const bool mapped = (use_3d_mapping != 0) | (wrap == 0) |
                            mapping_stage::placed(placement_type) | (uv_noise_on != 0);
        return !(connected | colorSteps | mapped);
    }
    // Binds lazily, then the sampler's filtered lookup at (uvw.x, uvw.y) with the footprint
    // (duvw.x, duvw.y) and the current "tile", or its point lookup with the mode 1 (duvw
    // unused); (0, 0, 0, 0) when there is no sampler. The colour is read back in the two
    // halves the sampler wrote it in, never whole: see copyByHalves.
    KivoUtils::AColor lookUp(const KivoUtils::ShadingContext& sc, const KivoUtils::Vector& uvw,
                             const KivoUtils::Vector& duvw, bool filtered) {
        bindLazily(sc);
        KivoUtils::AColor result{0.0f, 0.0f, 0.0f, 0.0f};
        if (KivoUtils::BitmapSampler* sampler = bitmapSampler) {
            const float uv[2] = {uvw.x, uvw.y};
            if (filtered) {
                const float duv[2] = {duvw.x, duvw.y};
                sampler->lookupColorFiltered(&result, uv, duv, tile);
            } else {
                sampler->lookupColor(&result, uv, kPointLookupMode);
            }
        }
        return copyByHalves(result);
    }
    // The double-checked binding at the start of both lookups: the one acquire test inline,
    // the locked part out of line.
    void bindLazily(const KivoUtils::ShadingContext& sc) {
        if (bitmapBound.load(std::memory_order_acquire) == 0) bindFirst(sc);
    }
    // The locked part of bindLazily: bindBitmap under bindLock unless another thread has
    // made the attempt meanwhile.
    void bindFirst(const KivoUtils::ShadingContext& sc);
    // Creates and starts the "BitmapBuffer" instance for sc's "bmpname"; stops silently at
    // the first missing piece. A name that would lead out of the bitmap folder is refused
    // with one line in the renderer's message log. Runs under bindLock.
    void bindBitmap(const KivoUtils::ShadingContext& sc);
    // Ends the bound instance's render and deletes it through its own descriptor (drops it
    // when it has none); unbound afterwards. caller is the renderer the releasing call names
    // (null for deletion).
    void releaseBitmap(KivoUtils::KivoRenderer* caller);
};
