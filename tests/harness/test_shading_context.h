// A shading point that carries the UVW and footprint its generator answers (TestUvwGenerator):
// the one shading context double of the tests, the fuzz targets and the benchmarks.
#pragma once

#include "host/renderer.h"
#include "host/shading_context.h"

namespace harness {

// uvw and duvw are written whole and read whole (the generator loads each one's x and y in one
// 8-byte read, its z in a 4-byte one), each on a 16-byte boundary of its own so that no copy
// merges the two. A sample stored as one 24-byte block goes out as a 16-byte and an 8-byte
// store, and the read of duvw's x and y would straddle them: the processor cannot forward such
// a load from its stores, so each query would wait for the previous one's stores to retire and
// the host's own side of a query would cost the plug-in's loop a stall that no host has.
struct TestShadingContext : KivoUtils::ShadingContext {
    // The base's fields as they are, result caching on: a point the caller fills in.
    TestShadingContext() = default;
    // A point of renderer's render on the object whose attributes attributeSource holds, with
    // result caching off unless the caller turns it on.
    TestShadingContext(KivoUtils::KivoRenderer* renderer, PluginBase* attributeSource,
                       KivoUtils::Vector uvw, KivoUtils::Vector duvw = {0.0f, 0.0f, 0.0f})
        : uvw(uvw), duvw(duvw) {
        render = renderer;
        attributes = attributeSource;
        flags = KivoUtils::kContextNoResultCache;
    }

    // Takes a sample's uvw and duvw, each written whole.
    template <class Sample>
    void place(const Sample& s) {
        uvw = s.uvw;
        duvw = s.duvw;
    }

    alignas(16) KivoUtils::Vector uvw{};
    alignas(16) KivoUtils::Vector duvw{};
};

}  // namespace harness
