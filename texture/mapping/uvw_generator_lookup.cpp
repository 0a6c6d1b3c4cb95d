/*
 * Decides from the interfaces a plug-in answers whether it can serve as a UVW generator. The tests
 * for a texture run first and return a refusal message; only a plug-in that passes them is asked
 * for EXT_TEXTURE. A result therefore never holds both a generator and a refusal.
 */
#include "texture/mapping/uvw_generator_lookup.h"

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/plugin_desc.h"

namespace {

constexpr const char* kOwnClassRefusal =
    "[CommonMappedTexture] TexCustomBitmap connected to uvwgen is a texture, not a uvw "
    "generator.\n";
constexpr const char* kTextureRefusal =
    "[CommonMappedTexture] The plug-in connected to uvwgen answers EXT_TEXTURE_FLOAT or "
    "EXT_RTTEX, so it is a texture, not a uvw generator.\n";

// Whether the plug-in's EXT_KIVO_PLUGIN interface was made by a TexCustomBitmap descriptor,
// of this copy of the library or of any other.
bool isTexCustomBitmap(PluginBase* plugin) {
    auto* kivo = static_cast<KivoUtils::KivoPluginInterface*>(
        plugin->findInterface(KivoUtils::EXT_KIVO_PLUGIN));
    return kivo && kivo->pluginDesc &&
           kivo->pluginDesc->getClassId() == KivoUtils::kTexCustomBitmapClassId;
}

}  // namespace

UvwGeneratorLookup lookUpUvwGenerator(PluginBase* uvwgen) {
    UvwGeneratorLookup found;
    if (!uvwgen) return found;
    if (isTexCustomBitmap(uvwgen)) {
        found.refusal = kOwnClassRefusal;
        return found;
    }
    if (uvwgen->findInterface(KivoUtils::EXT_TEXTURE_FLOAT) ||
        uvwgen->findInterface(KivoUtils::EXT_RTTEX)) {
        found.refusal = kTextureRefusal;
        return found;
    }
    // The cast checks nothing at run time, so the refusals must come before it. A null answer
    // leaves both members null: no generator, and no message either.
    found.generator =
        static_cast<KivoUtils::UvwGenerator*>(uvwgen->findInterface(KivoUtils::EXT_TEXTURE));
    return found;
}
