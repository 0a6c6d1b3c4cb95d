// Host textures for plain values on connectable parameters: a constant colour and a constant
// float, answering every query with their value.
#pragma once

#include "host/texture_interfaces.h"

namespace refhost {

class ConstantColorTexture : public KivoUtils::TextureInterface {
public:
    explicit ConstantColorTexture(const KivoUtils::AColor& value) : value(value) {}
    PluginBase* ownerPlugin() override { return nullptr; }
    KivoUtils::AColor evalColor(const KivoUtils::ShadingContext&) override { return value; }
    void evalColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override {
        *lower = value;
        *upper = value;
    }

    const KivoUtils::AColor value;
};

class ConstantFloatTexture : public KivoUtils::TextureFloatInterface {
public:
    explicit ConstantFloatTexture(float value) : value(value) {}
    PluginBase* ownerPlugin() override { return nullptr; }
    float evalFloat(const KivoUtils::ShadingContext&) override { return value; }
    void evalFloatBounds(float* lower, float* upper) override {
        *lower = value;
        *upper = value;
    }

    const float value;
};

}  // namespace refhost
