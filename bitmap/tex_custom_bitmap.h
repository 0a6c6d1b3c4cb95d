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

class TexCustomBitmap : public MappedTexture {
public:
    // A mapped texture with the flags word 1 ("tile" only), unbound, "file" set to "".
    explicit TexCustomBitmap(KivoUtils::KivoPluginDesc* desc);
    // A bound instance is not released here; renderEnd does that.
    ~TexCustomBitmap() override;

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
    // bound since the last render end (by a query outside a render) is released first.
    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    // The common render end, then the bound instance's render end and its deletion through
    // its own descriptor (dropped when it has none); unbound afterwards.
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
    SectionLock bindLock;
    // "file", borrowed name; keeps the last path handed to an instance across renders.
    KivoUtils::DefStringParam fileParam;

private:
    // The double-checked binding at the start of both lookups.
    void bindLazily(const KivoUtils::ShadingContext& sc);
    // Creates and starts the "BitmapBuffer" instance for sc's "bmpname"; stops silently at
    // the first missing piece. A name that would lead out of the bitmap folder is refused
    // with one line in the renderer's message log. Runs under bindLock.
    void bindBitmap(const KivoUtils::ShadingContext& sc);
    // Ends the bound instance's render and deletes it through its own descriptor (drops it
    // when it has none); unbound afterwards.
    void releaseBitmap(KivoUtils::KivoRenderer* renderer);
};
