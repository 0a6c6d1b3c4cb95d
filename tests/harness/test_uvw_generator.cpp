/*
 * Reads its answers from the shading point and its own switches, with no computation, so a test
 * decides exactly what a texture receives.
 */
#include "tests/harness/test_uvw_generator.h"

#include "host/identifiers.h"
#include "tests/harness/test_shading_context.h"

namespace harness {

using KivoUtils::ShadingContext;
using KivoUtils::Vector;

PluginInterface* TestUvwGenerator::findInterface(KivoUtils::PluginId id) {
    if (id == KivoUtils::EXT_TEXTURE) {
        if (log) log->add("uvwgen lookup");
        return static_cast<KivoUtils::UvwGenerator*>(this);
    }
    return PluginBase::findInterface(id);
}

Vector TestUvwGenerator::getUVW(const ShadingContext& sc, bool*) {
    // The cast is unchecked: a context of another type would be read past its own fields.
    return static_cast<const TestShadingContext&>(sc).uvw;
}

Vector TestUvwGenerator::getUVWDerivative(const ShadingContext& sc, bool*) {
    return static_cast<const TestShadingContext&>(sc).duvw;
}

KivoUtils::Matrix TestUvwGenerator::getUVWTransform(const ShadingContext&, bool* ok) {
    // ok is written only here, so it may be null while hasTransform is off.
    if (hasTransform) *ok = true;
    return transform;
}

Vector ClearingUvwGenerator::getUVW(const ShadingContext& sc, bool* valid) {
    if (clearsValid) *valid = false;
    return TestUvwGenerator::getUVW(sc, valid);
}

}  // namespace harness
