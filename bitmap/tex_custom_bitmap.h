// The library's plug-in class: a mapped texture that binds the host's "BitmapBuffer" plug-in
// for "c:/temp/" followed by the shading point's "bmpname" attribute at its first query of a
// render, and samples through that instance's BitmapSampler.
#pragma once

#include <atomic>

#include "host/bitmap_sampler.h"
#include "support/section_lock.h"
#include "support/string_param.h"
#include "texture/mapping/mapped_texture.h"

class TexCustomBitmap : public MappedTexture {
public:
    explicit TexCustomBitmap(KivoUtils::KivoPluginDesc* desc);
    ~TexCustomBitmap() override;

    KivoUtils::AColor sampleColor(const KivoUtils::ShadingContext& sc,
                                  const KivoUtils::Vector& uvw) override;
    KivoUtils::AColor sampleColorFiltered(const KivoUtils::ShadingContext& sc,
                                          const KivoUtils::Vector& uvw,
                                          const KivoUtils::Vector& duvw) override;
    // (0, 0, 0, 0) and (1, 1, 1, 1); no binding is made.
    void sampleColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override;
    // Finite differences of intensity over the footprint, scaled by -0.01.
    KivoUtils::Vector sampleGradient(const KivoUtils::ShadingContext& sc,
                                     const KivoUtils::Vector& uvw,
                                     const KivoUtils::Vector& duvw) override;

    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    void renderEnd(KivoUtils::KivoRenderer* renderer) override;
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;
    void frameEnd(KivoUtils::KivoRenderer* renderer) override;

    // Non-zero once this render's binding has been attempted. Written with release order
    // after bitmapPlugin and bitmapSampler, read with acquire order before the lock.
    std::atomic<std::int32_t> bitmapBound{0};
    KivoUtils::KivoPlugin* bitmapPlugin = nullptr;
    KivoUtils::BitmapSampler* bitmapSampler = nullptr;
    SectionLock bindLock;
    KivoUtils::DefStringParam fileParam;

private:
    void bindLazily(const KivoUtils::ShadingContext& sc);
    void bindBitmap(const KivoUtils::ShadingContext& sc);
};
