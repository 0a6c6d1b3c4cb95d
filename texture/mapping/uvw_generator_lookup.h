// What a mapped texture's frame begin finds on "uvwgen": the plug-in's UVW generator, or the
// reason why the plug-in there cannot serve as one.
#pragma once

#include "host/plugin_base.h"
#include "host/uvw_generator.h"

struct UvwGeneratorLookup {
    // The generator to ask for UVW; null when there is none or the plug-in was refused.
    KivoUtils::UvwGenerator* generator = nullptr;
    // The line for the renderer's message log when the plug-in was refused; null otherwise.
    const char* refusal = nullptr;
};

// A generator answers EXT_TEXTURE, and so does every colour texture, with an interface of
// another kind: calling a texture as a generator lands in its texture operations. So the
// plug-in on "uvwgen" is refused when it shows itself a texture: a plug-in of the class
// TexCustomBitmap (by the class id of the descriptor behind its EXT_KIVO_PLUGIN interface), or
// one that answers a texture interface no generator has (EXT_TEXTURE_FLOAT, EXT_RTTEX). Any
// other plug-in's EXT_TEXTURE interface is taken as its generator. Null gives no generator
// and no refusal.
UvwGeneratorLookup lookUpUvwGenerator(PluginBase* uvwgen);
