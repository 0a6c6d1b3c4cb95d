// Test doubles of the mapping tests: a mapped texture that records its sampling calls, the
// descriptor it is made from, a UVW generator plug-in and a renderer message log.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "host/shading_context.h"
#include "host/uvw_generator.h"
#include "texture/mapping/mapped_texture.h"
#include "texture/mapping/mapped_texture_param_desc.h"

namespace mapping_test {

using KivoUtils::AColor;
using KivoUtils::Matrix;
using KivoUtils::ShadingContext;
using KivoUtils::Vector;

class TestDesc : public KivoUtils::KivoPluginDesc {
public:
    explicit TestDesc(KivoUtils::KivoParameterListDesc* rows) : KivoPluginDesc(rows) {}
    KivoUtils::PluginId getClassId() override { return 0; }
    PluginBase* newPlugin(void*) override { return nullptr; }
    void deletePlugin(PluginBase*) override {}
    int supportsInterface(KivoUtils::PluginId) override { return 0; }
    const char* getName() override { return "MappedTextureUnderTest"; }
};

struct SampleCall {
    enum Kind { Point, Filtered, Gradient } kind;
    Vector uvw;
    Vector duvw;  // (0, 0, 0) for a point sample, which receives none
};

// Records every sampling call and answers fixed values.
class RecordingTexture : public MappedTexture {
public:
    RecordingTexture(KivoUtils::KivoPluginDesc* desc, int flags) : MappedTexture(desc, flags) {}

    AColor sampleColor(const ShadingContext&, const Vector& uvw) override {
        calls.push_back({SampleCall::Point, uvw, Vector{0.0f, 0.0f, 0.0f}});
        return kPointColor;
    }
    AColor sampleColorFiltered(const ShadingContext&, const Vector& uvw,
                               const Vector& duvw) override {
        calls.push_back({SampleCall::Filtered, uvw, duvw});
        return kFilteredColor;
    }
    void sampleColorBounds(AColor* lower, AColor* upper) override {
        *lower = kLowerBound;
        *upper = kUpperBound;
    }
    Vector sampleGradient(const ShadingContext&, const Vector& uvw, const Vector& duvw) override {
        calls.push_back({SampleCall::Gradient, uvw, duvw});
        return gradient;
    }

    static constexpr AColor kPointColor{0.125f, 0.25f, 0.375f, 0.5f};
    static constexpr AColor kFilteredColor{0.625f, 0.75f, 0.875f, 1.0f};
    static constexpr AColor kLowerBound{-1.0f, -2.0f, -3.0f, -4.0f};
    static constexpr AColor kUpperBound{1.0f, 2.0f, 3.0f, 4.0f};
    Vector gradient{0.5f, -1.5f, 2.0f};
    std::vector<SampleCall> calls;
};

// A texture with its parameter description, made with one flags word for both.
struct TextureUnderTest {
    explicit TextureUnderTest(int flags) : rows(flags), desc(&rows), tex(&desc, flags) {}
    MappedTextureParamDesc rows;
    TestDesc desc;
    RecordingTexture tex;
};

// A plug-in whose EXT_TEXTURE interface is a UVW generator.
class GeneratorPlugin : public PluginBase, public KivoUtils::UvwGenerator {
public:
    PluginInterface* findInterface(KivoUtils::PluginId id) override {
        if (id == KivoUtils::EXT_TEXTURE) return static_cast<KivoUtils::UvwGenerator*>(this);
        return PluginBase::findInterface(id);
    }
    PluginBase* ownerPlugin() override { return this; }

    Vector getUVW(const ShadingContext&, bool* valid) override {
        validOnEntry = *valid;
        if (clearsValid) *valid = false;
        return uvw;
    }
    Vector getUVWDerivative(const ShadingContext&, bool*) override { return duvw; }
    Matrix getUVWTransform(const ShadingContext&, bool* ok) override {
        if (hasTransform) *ok = true;
        return transform;
    }

    Vector uvw{0.25f, 0.5f, 0.75f};
    Vector duvw{0.01f, 0.02f, 0.03f};
    bool clearsValid = false;
    bool validOnEntry = false;
    bool hasTransform = false;
    Matrix transform{};
};

// A plug-in connected to "uvwgen" that is no UVW generator.
class UnrelatedPlugin : public PluginBase {};

class RecordingLog : public KivoUtils::KivoMessageLog {
public:
    void printArgs(const char* format, va_list) override { lines.emplace_back(format); }
    std::vector<std::string> lines;
};

}  // namespace mapping_test
