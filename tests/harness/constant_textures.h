// Parameter textures with fixed answers, for connecting to texture and float texture rows.
#pragma once

#include "host/texture_interfaces.h"

namespace harness {

// A colour texture that answers one colour everywhere, with that colour as both bounds.
class ConstantTexture final : public KivoUtils::TextureInterface {
public:
    explicit ConstantTexture(KivoUtils::AColor color) : color(color) {}
    PluginBase* ownerPlugin() override { return nullptr; }
    KivoUtils::AColor evalColor(const KivoUtils::ShadingContext&) override { return color; }
    void evalColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override {
        *lower = color;
        *upper = color;
    }

    KivoUtils::AColor color;
};

// A float texture that answers one value everywhere, with that value as both bounds.
class ConstantFloatTexture final : public KivoUtils::TextureFloatInterface {
public:
    explicit ConstantFloatTexture(float value) : value(value) {}
    PluginBase* ownerPlugin() override { return nullptr; }
    float evalFloat(const KivoUtils::ShadingContext&) override { return value; }
    void evalFloatBounds(float* lower, float* upper) override {
        *lower = value;
        *upper = value;
    }

    float value;
};

}  // namespace harness
