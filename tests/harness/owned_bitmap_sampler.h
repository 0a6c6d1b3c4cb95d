// The BitmapSampler interface of a "BitmapBuffer" double, written once: it hands every call to
// the instance that owns it, which answers it as its own behaviour says.
#pragma once

#include "host/bitmap_sampler.h"
#include "host/plugin_base.h"

namespace harness {

// Owner is a PluginBase with the members sampleSize(int*, int*), sampleColor(AColor*, const
// float*, int mode) and sampleColorFiltered(AColor*, const float*, const float*, int tiling),
// answering getSize, lookupColor and lookupColorFiltered.
template <class Owner>
class OwnedBitmapSampler final : public KivoUtils::BitmapSampler {
public:
    explicit OwnedBitmapSampler(Owner* owner) : owner(owner) {}
    PluginBase* ownerPlugin() override { return owner; }
    void getSize(int* width, int* height) override { owner->sampleSize(width, height); }
    void lookupColor(KivoUtils::AColor* result, const float* uv, int mode) override {
        owner->sampleColor(result, uv, mode);
    }
    void lookupColorFiltered(KivoUtils::AColor* result, const float* uv, const float* duv,
                             int tiling) override {
        owner->sampleColorFiltered(result, uv, duv, tiling);
    }

private:
    Owner* owner;
};

}  // namespace harness
