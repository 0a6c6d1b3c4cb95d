// Test doubles of the mapping tests: a mapped texture that records its sampling calls, the
// descriptor it is made from, and the kit's UVW generator watching how it is asked.
#pragma once

#include <vector>

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "host/plugin_desc.h"
#include "host/shading_context.h"
#include "tests/harness/test_uvw_generator.h"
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

// The kit's generator, remembering whether the texture asked with *valid set.
class CheckingGenerator final : public harness::ClearingUvwGenerator {
public:
    Vector getUVW(const ShadingContext& sc, bool* valid) override {
        validOnEntry = *valid;
        return ClearingUvwGenerator::getUVW(sc, valid);
    }

    bool validOnEntry = false;
};

// A plug-in connected to "uvwgen" that is no UVW generator.
class UnrelatedPlugin : public PluginBase {};

}  // namespace mapping_test
