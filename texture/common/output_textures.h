// The three derived outputs of every common texture: "out_transparency", "out_alpha" and
// "out_intensity". Each asks its parent texture and derives its value from the answer; none
// clamps. parent is set by the owning texture and never owned; without one a sub-texture
// answers as if the parent gave zero colours, bounds and gradients.
#pragma once

#include "host/kivo_texture.h"
#include "host/plugin_base.h"
#include "host/texture_interfaces.h"

class CommonTransparencyTex : public KivoUtils::TextureInterface {
public:
    PluginBase* ownerPlugin() override { return nullptr; }
    // (1 - alpha) in r, g and b of the parent's colour, alpha 1.
    KivoUtils::AColor evalColor(const KivoUtils::ShadingContext& sc) override;
    // The parent's colour bounds as they are.
    void evalColorBounds(KivoUtils::AColor* lower, KivoUtils::AColor* upper) override;
    // The parent's gradient negated.
    KivoUtils::Vector evalGradient(const KivoUtils::ShadingContext& sc) override;

    KivoUtils::TextureInterface* parent = nullptr;
};

class CommonAlphaTex : public KivoUtils::TextureFloatInterface {
public:
    PluginBase* ownerPlugin() override { return nullptr; }
    // The alpha of the parent's colour.
    float evalFloat(const KivoUtils::ShadingContext& sc) override;
    // The alphas of the parent's colour bounds. The gradient stays the default (0, 0, 0).
    void evalFloatBounds(float* lower, float* upper) override;

    KivoUtils::TextureInterface* parent = nullptr;
};

class CommonIntensTex : public PluginBase,
                        public KivoUtils::TextureFloatInterface,
                        public KivoUtils::RTTexInterface {
public:
    // EXT_TEXTURE_FLOAT and EXT_RTTEX only; the attached list is not consulted.
    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }

    // ((r + g) + b) / 3 of the parent's colour.
    float evalFloat(const KivoUtils::ShadingContext& sc) override;
    // The same of each of the parent's colour bounds.
    void evalFloatBounds(float* lower, float* upper) override;
    // The parent's gradient unchanged.
    KivoUtils::Vector evalFloatGradient(const KivoUtils::ShadingContext& sc) override;

    void* realtimeData() override { return nullptr; }
    void setRealtimeData(void* data) override { (void)data; }
    // "MaterialDescriptor" requests are passed on to the parent plug-in's EXT_RTTEX as its
    // "color" output; 0 for any other kind (and for null), else 1.
    int fillDescriptor(const char* a1, const char* a2, const char* kind, void* a4,
                       void* a5) override;

    KivoUtils::TextureInterface* parent = nullptr;
};
