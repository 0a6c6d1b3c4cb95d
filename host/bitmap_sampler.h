// The sampler of a "BitmapBuffer" instance (its interface kBitmapSamplerId).
#pragma once

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "host/types.h"

namespace KivoUtils {

// Must accept concurrent lookups from many render threads.
class BitmapSampler : public PluginInterface {
public:
    PluginId interfaceId() override { return kBitmapSamplerId; }
    // The bitmap's size in pixels; the texture does not call it.
    virtual void getSize(int* width, int* height) = 0;
    // Point lookup at uv[0], uv[1].
    virtual void lookupColor(AColor* result, const float* uv, int mode) = 0;
    // Filtered lookup with the UV footprint duv; tiling 0 none, 1 UV, 2 U, 3 V.
    virtual void lookupColorFiltered(AColor* result, const float* uv, const float* duv,
                                     int tiling) = 0;
};

}  // namespace KivoUtils
