/*
 * Answers a texture's UVW queries from the object coordinates and footprint steps already stored
 * in the shading point. The position and derivative queries choose mapping and UV set by the same
 * rule, so their answers belong together. The Jacobian is worked out afresh on each call, as no
 * result is kept between queries.
 */
#include "render/geometry/uvw_generator.h"

#include <cmath>

#include "render/geometry/pair_store.h"
#include "render/geometry/shading_point.h"
#include "render/geometry/uvw_mapping.h"

namespace refhost {

using KivoUtils::Vector;

// The generator's own set counts only beside its own mapping: built with a null mapping and uvSet
// 1, it still follows the object's choice.
bool UvwGeneratorPlugin::takesSecondSet(const ShadingPoint& point) const {
    return mapping ? second : point.objectSecondSet;
}

PluginInterface* UvwGeneratorPlugin::findInterface(KivoUtils::PluginId id) {
    if (id == KivoUtils::EXT_TEXTURE) return static_cast<KivoUtils::UvwGenerator*>(this);
    return PluginBase::findInterface(id);
}

void UvwGeneratorPlugin::derivative(const KivoUtils::ShadingContext& sc,
                                    double jacobian[2][2]) const {
    // Every context of this host is a ShadingPoint.
    const auto& point = static_cast<const ShadingPoint&>(sc);
    const UvwMapping* use = mapping ? mapping : point.objectMapping;
    if (use) {
        const double* at = takesSecondSet(point) ? point.secondObject : point.object;
        use->derivative(at[0], at[1], jacobian);
        return;
    }
    // Without a mapping UVW equals the object coordinates, so the identity leaves the footprint
    // steps unchanged.
    storePair(jacobian[0], 1.0, 0.0);
    storePair(jacobian[1], 0.0, 1.0);
}

Vector UvwGeneratorPlugin::getUVW(const KivoUtils::ShadingContext& sc, bool*) {
    const auto& point = static_cast<const ShadingPoint&>(sc);
    const UvwMapping* use = mapping ? mapping : point.objectMapping;
    const double* at = takesSecondSet(point) ? point.secondObject : point.object;
    // Starting from the coordinates themselves makes a null mapping the identity.
    double uv[2] = {at[0], at[1]};
    if (use) use->map(at[0], at[1], uv);
    return Vector{static_cast<float>(uv[0]), static_cast<float>(uv[1]), 0.0f};
}

Vector UvwGeneratorPlugin::getUVWDerivative(const KivoUtils::ShadingContext& sc, bool*) {
    double j[2][2];
    derivative(sc, j);
    const auto& point = static_cast<const ShadingPoint&>(sc);
    const bool secondSet = takesSecondSet(point);
    const double* stepRight = secondSet ? point.secondStepRight : point.stepRight;
    const double* stepDown = secondSet ? point.secondStepDown : point.stepDown;
    float d[2];
    for (int i = 0; i < 2; ++i) {
        const double right = j[i][0] * stepRight[0] + j[i][1] * stepRight[1];
        const double down = j[i][0] * stepDown[0] + j[i][1] * stepDown[1];
        // Absolute values keep opposite steps from cancelling: 0.01 to the right and -0.01 down
        // give 0.02, not 0.
        d[i] = static_cast<float>(std::fabs(right) + std::fabs(down));
    }
    return Vector{d[0], d[1], 0.0f};
}

KivoUtils::Matrix UvwGeneratorPlugin::getUVWTransform(const KivoUtils::ShadingContext& sc,
                                                      bool* ok) {
    double j[2][2];
    derivative(sc, j);
    if (ok) *ok = true;
    KivoUtils::Matrix m;
    // j is indexed row first and the matrix column first: column 0 holds the change of u and v
    // with x.
    m.col[0] = Vector{static_cast<float>(j[0][0]), static_cast<float>(j[1][0]), 0.0f};
    m.col[1] = Vector{static_cast<float>(j[0][1]), static_cast<float>(j[1][1]), 0.0f};
    m.col[2] = Vector{0.0f, 0.0f, 1.0f};
    return m;
}

}  // namespace refhost
