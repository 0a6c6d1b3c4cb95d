// What a texture answers at a shading point: a colour or a float, with bounds and gradient.
#pragma once

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "host/types.h"

namespace KivoUtils {

class ShadingContext;

// A colour texture. Every operation may run on many render threads at once.
class TextureInterface : public PluginInterface {
public:
    PluginId interfaceId() override { return EXT_TEXTURE; }
    const char* interfaceName() override { return "EXT_TEXTURE"; }
    // The colour at the shading point.
    virtual AColor evalColor(const ShadingContext& sc) = 0;
    // Writes a lower and an upper bound of every colour the texture can give.
    virtual void evalColorBounds(AColor* lower, AColor* upper) = 0;
    // The gradient of the colour at the shading point; (0, 0, 0) by default.
    virtual Vector evalGradient(const ShadingContext& sc) {
        (void)sc;
        return Vector{0.0f, 0.0f, 0.0f};
    }
};

// A float texture.
class TextureFloatInterface : public PluginInterface {
public:
    PluginId interfaceId() override { return EXT_TEXTURE_FLOAT; }
    const char* interfaceName() override { return "EXT_TEXTURE_FLOAT"; }
    virtual float evalFloat(const ShadingContext& sc) = 0;
    virtual void evalFloatBounds(float* lower, float* upper) = 0;
    virtual Vector evalFloatGradient(const ShadingContext& sc) {
        (void)sc;
        return Vector{0.0f, 0.0f, 0.0f};
    }
};

// The real-time material description of a texture.
class RTTexInterface : public PluginInterface {
public:
    PluginId interfaceId() override { return EXT_RTTEX; }
    const char* interfaceName() override { return "EXT_RTTEX"; }
    virtual void* realtimeData() = 0;
    virtual void setRealtimeData(void* data) = 0;
    // Fills a description of the given kind; answers 0 for a kind it does not know.
    virtual int fillDescriptor(const char* a1, const char* a2, const char* kind, void* a4,
                               void* a5) = 0;
};

}  // namespace KivoUtils
