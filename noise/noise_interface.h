// The noise service that all mapped textures of one render share, published on the renderer
// under EXT_COMMON_TEXTURE_NOISE.
#pragma once

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "noise/perlin_noise.h"

class NoiseInterface : public PluginInterface, public KivoUtils::PerlinNoise {
public:
    KivoUtils::PluginId interfaceId() override { return KivoUtils::EXT_COMMON_TEXTURE_NOISE; }
    PluginBase* ownerPlugin() override { return nullptr; }
    const char* interfaceName() override { return "EXT_COMMON_TEXTURE_NOISE"; }
    // Deletes the service.
    virtual void destroy() { delete this; }

    // Number of textures that hold the service; changed only at render begin and end.
    int refCount = 0;
};
