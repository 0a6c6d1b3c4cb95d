// The UVW generator: the plug-in on a texture's "uvwgen" answers EXT_TEXTURE with this.
#pragma once

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "host/types.h"

namespace KivoUtils {

class ShadingContext;

class UvwGenerator : public PluginInterface {
public:
    PluginId interfaceId() override { return EXT_TEXTURE; }
    const char* interfaceName() override { return "EXT_TEXTURE"; }
    // The UVW of the point; the caller sets *valid to true and the generator may clear it.
    virtual Vector getUVW(const ShadingContext& sc, bool* valid) = 0;
    // The UVW footprint of the point; the caller does not read *unused back.
    virtual Vector getUVWDerivative(const ShadingContext& sc, bool* unused) = 0;
    // Columns of the generator's linear transform; used only when *ok is set true.
    virtual Matrix getUVWTransform(const ShadingContext& sc, bool* ok) = 0;
};

}  // namespace KivoUtils
