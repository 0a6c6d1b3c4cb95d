/*
 * Gives the reliability tests a bitmap class that answers lookups from a formula, and a holder
 * that makes one texture instance and gives it back to its descriptor. A bitmap instance goes from
 * renderBegin through frames and lookups to renderEnd. A call that breaks this order is still
 * carried out, but adds to outOfOrder in the class that made the instance, so the tests read one
 * total after the threads have finished. The counters are atomic because render threads raise them
 * together.
 */
#include "tests/reliability/reliability_host.h"

#include <cmath>

namespace reliability {

using KivoUtils::AColor;
using KivoUtils::PluginId;

Generator::Generator() {
    hasTransform = true;
    // The matrix is not symmetric: its inverse has the 1 and the -1 exchanged, so using one in
    // place of the other flips signs in the gradients.
    transform = KivoUtils::Matrix{{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

BitmapInstance::BitmapInstance(BitmapClass* owner) : KivoPlugin(owner), owner(owner) {}

PluginInterface* BitmapInstance::findInterface(PluginId id) {
    return id == KivoUtils::kBitmapSamplerId ? &sampler : KivoPlugin::findInterface(id);
}

void BitmapInstance::renderBegin(KivoUtils::KivoRenderer* renderer) {
    KivoPlugin::renderBegin(renderer);
    if (begun) ++owner->outOfOrder;
    begun = true;
}

void BitmapInstance::renderEnd(KivoUtils::KivoRenderer* renderer) {
    KivoPlugin::renderEnd(renderer);
    if (!begun || ended) ++owner->outOfOrder;
    ended = true;
}

void BitmapInstance::frameBegin(KivoUtils::KivoRenderer* renderer) {
    KivoPlugin::frameBegin(renderer);
    if (!begun || ended) ++owner->outOfOrder;
}

void BitmapInstance::sampleSize(int* width, int* height) { *width = *height = 64; }

void BitmapInstance::sampleColor(AColor* result, const float* uv, int) { lookup(result, uv); }

void BitmapInstance::sampleColorFiltered(AColor* result, const float* uv, const float*, int) {
    lookup(result, uv);
}

void BitmapInstance::lookup(AColor* result, const float* uv) {
    ++owner->lookups;
    if (!begun || ended || !std::isfinite(uv[0]) || !std::isfinite(uv[1])) ++owner->outOfOrder;
    *result = AColor{uv[0], uv[1], 1.0f - uv[0], 0.5f + 0.25f * uv[1]};
}

PluginBase* BitmapClass::newPlugin(void*) {
    ++created;
    return new BitmapInstance(this);
}

void BitmapClass::deletePlugin(PluginBase* instance) {
    auto* bitmap = static_cast<BitmapInstance*>(instance);
    // An instance that never began a render may go at any time; one that began must have ended
    // first.
    if (bitmap->begun && !bitmap->ended) ++outOfOrder;
    ++deleted;
    delete bitmap;
}

// Members are initialised in the order the header declares them, and the later ones need the
// earlier: params is read through plugin, and the three outputs are looked up in params.
Texture::Texture(PluginDesc* desc)
    : desc(desc),
      instance(desc->newPlugin(nullptr)),
      plugin(static_cast<KivoUtils::KivoPluginInterface*>(
          instance->findInterface(KivoUtils::EXT_KIVO_PLUGIN))),
      color(static_cast<KivoUtils::TextureInterface*>(
          instance->findInterface(KivoUtils::EXT_TEXTURE))),
      params(plugin->paramList),
      alpha(params->outputTextureFloat("out_alpha")),
      intensity(params->outputTextureFloat("out_intensity")),
      transparency(params->outputTexture("out_transparency")) {}

Texture::~Texture() { desc->deletePlugin(instance); }

// Exact comparison without a tolerance; a NaN in either colour makes the two differ.
bool sameColor(const AColor& a, const AColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.alpha == b.alpha;
}

}  // namespace reliability
