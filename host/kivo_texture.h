// The host's base of colour texture plug-ins.
#pragma once

#include "host/kivo_plugin.h"
#include "host/texture_interfaces.h"

namespace KivoUtils {

// A plug-in that is a colour texture: one object with three views, the plug-in, its
// KivoPluginInterface and its TextureInterface.
class KivoTexture : public KivoPlugin, public TextureInterface {
public:
    explicit KivoTexture(KivoPluginDesc* desc) : KivoPlugin(desc) {}
    // EXT_TEXTURE, then EXT_KIVO_PLUGIN, then the attached list.
    PluginInterface* findInterface(PluginId id) override;
    // Both interface views are owned by the whole object.
    PluginBase* ownerPlugin() override { return this; }
};

}  // namespace KivoUtils
