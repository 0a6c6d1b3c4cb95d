// The host's UVW generator plug-in, for a texture's "uvwgen": it answers EXT_TEXTURE with a
// UvwGenerator giving the UVW of a shading point, its derivative from the sample's footprint,
// and the linear transform from the object's coordinates to UVW.
#pragma once

#include "host/plugin_base.h"
#include "host/uvw_generator.h"

namespace refhost {

class ShadingPoint;
class UvwMapping;

class UvwGeneratorPlugin : public PluginBase, public KivoUtils::UvwGenerator {
public:
    // mapping: the generator's own mapping, which must outlive it; null makes it follow the
    // mapping of each shaded object. uvSet: the object coordinates it maps, a mesh's UV set 0
    // or 1 (the shading point's object or secondObject).
    explicit UvwGeneratorPlugin(const UvwMapping* mapping, int uvSet = 0)
        : mapping(mapping), second(uvSet == 1) {}

    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }

    // (u, v, 0); every point of an object has a UVW, so *valid stays as it is.
    KivoUtils::Vector getUVW(const KivoUtils::ShadingContext& sc, bool* valid) override;
    // The extent in u and v of the sample's footprint: |J * right| + |J * down| per component.
    KivoUtils::Vector getUVWDerivative(const KivoUtils::ShadingContext& sc, bool* unused) override;
    // Columns (J00, J10, 0), (J01, J11, 0), (0, 0, 1) of the mapping's Jacobian J; sets *ok.
    KivoUtils::Matrix getUVWTransform(const KivoUtils::ShadingContext& sc, bool* ok) override;

private:
    // The mapping's Jacobian at the shaded point: a query asks for the UVW and for its
    // derivative separately, and neither needs what the other computes.
    void derivative(const KivoUtils::ShadingContext& sc, double jacobian[2][2]) const;
    // Whether the point's UV set 1 is mapped: the generator's own choice, or for one that
    // follows each object, the object's.
    bool takesSecondSet(const ShadingPoint& point) const;

    const UvwMapping* mapping;
    const bool second;
};

}  // namespace refhost
