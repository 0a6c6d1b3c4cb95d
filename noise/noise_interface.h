// The noise service that all mapped textures of one render share, published on the renderer
// under EXT_COMMON_TEXTURE_NOISE: an interface the renderer can hold and a PerlinNoise to
// evaluate. It has no parameters; each texture passes its own NoiseParams with every call.
#pragma once

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "noise/perlin_noise.h"

// PluginInterface must stay the first base: the renderer's registry hands the service back as
// a PluginInterface pointer, which holders convert to NoiseInterface.
class NoiseInterface : public PluginInterface, public KivoUtils::PerlinNoise {
public:
    // EXT_COMMON_TEXTURE_NOISE, 2007110601.
    KivoUtils::PluginId interfaceId() override { return KivoUtils::EXT_COMMON_TEXTURE_NOISE; }
    // Null: the service belongs to no plug-in.
    PluginBase* ownerPlugin() override { return nullptr; }
    // "EXT_COMMON_TEXTURE_NOISE".
    const char* interfaceName() override { return "EXT_COMMON_TEXTURE_NOISE"; }
    // Deletes the service; called by the holder that brings refCount to 0, after withdrawing it
    // from the renderer.
    virtual void destroy() { delete this; }

    // Number of textures that hold the service; a plain integer, changed only at render begin
    // and end, which the host runs on one thread.
    int refCount = 0;
};
