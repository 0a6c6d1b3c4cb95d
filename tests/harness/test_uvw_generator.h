// The "uvwgen" plug-in of the host doubles: a UVW generator that answers what the shading point
// (a TestShadingContext) carries, so that the host's own cost per query is two plain loads.
#pragma once

#include "host/plugin_base.h"
#include "host/shading_context.h"
#include "host/uvw_generator.h"
#include "tests/harness/event_sink.h"

namespace harness {

// Every context handed to a texture connected to it must be a TestShadingContext. Its switches
// are set while no query runs.
class TestUvwGenerator : public PluginBase, public KivoUtils::UvwGenerator {
public:
    // log, when given, receives "uvwgen lookup" whenever the generator interface is asked for.
    explicit TestUvwGenerator(EventSink* log = nullptr) : log(log) {}

    // EXT_TEXTURE gives the generator.
    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }
    // The point's uvw; *valid stays as it is.
    KivoUtils::Vector getUVW(const KivoUtils::ShadingContext& sc, bool* valid) override;
    // The point's duvw.
    KivoUtils::Vector getUVWDerivative(const KivoUtils::ShadingContext& sc, bool* unused) override;
    // transform, with *ok set, when hasTransform is set; otherwise *ok stays as it is.
    KivoUtils::Matrix getUVWTransform(const KivoUtils::ShadingContext& sc, bool* ok) override;

    bool hasTransform = false;
    KivoUtils::Matrix transform{};

private:
    EventSink* log;
};

// The generator with a switch that makes it clear *valid, kept apart so that the plain one's
// getUVW stays two loads for the benchmarks.
class ClearingUvwGenerator : public TestUvwGenerator {
public:
    using TestUvwGenerator::TestUvwGenerator;
    // The point's uvw; clears *valid when clearsValid is set, and leaves it otherwise.
    KivoUtils::Vector getUVW(const KivoUtils::ShadingContext& sc, bool* valid) override;

    bool clearsValid = false;
};

}  // namespace harness
