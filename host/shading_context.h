// A shading point as the host hands it to every texture query, with the objects that the
// host attaches to it: the attribute source and, for 3D mapping, the point transformation.
#pragma once

#include <cstdint>

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "host/types.h"

namespace KivoUtils {

class KivoRenderer;

// Values of contextFlags that the texture stage reads.
constexpr std::uint32_t kContextNoResultCache = 0x400000u;
constexpr std::uint32_t kContextSignOnly = 0x8000000u;

// The host's description of one shading evaluation. The host fills the fields; plug-ins
// read them through the accessors, which are plain loads.
class ShadingContext {
public:
    // Non-zero asks for filtered sampling.
    int wantsFiltering() const { return filtering; }
    // Index of the render thread that evaluates the point; below the renderer's threadCount.
    int threadIndex() const { return thread; }
    // Non-negative entry of the thread's result table.
    int cacheIndex() const { return index; }
    // Identifies the evaluation; never 0.
    std::uint32_t cacheTag() const { return tag; }
    std::uint32_t contextFlags() const { return flags; }
    KivoRenderer* renderer() const { return render; }
    // Answers kAttributeLookupId with an AttributeLookup; may be null.
    PluginBase* attributeSource() const { return attributes; }

    int filtering = 0;
    int thread = 0;
    int index = 0;
    std::uint32_t tag = 1;
    std::uint32_t flags = 0;
    KivoRenderer* render = nullptr;
    PluginBase* attributes = nullptr;

    // For 3D mapping: when either of the two low bits of pointFlags is set, the point is
    // pointDouble rounded to single precision, transformed by the kPointTransformId
    // interface of pointObject when it has one; otherwise pointSingle.
    std::uint32_t pointFlags = 0;
    double pointDouble[3] = {0.0, 0.0, 0.0};
    Vector pointSingle = {0.0f, 0.0f, 0.0f};
    PluginBase* pointObject = nullptr;
};

// Interface kAttributeLookupId of an attribute source: the attributes of the shaded object.
class AttributeLookup : public PluginInterface {
public:
    PluginId interfaceId() override { return kAttributeLookupId; }
    // Each of the first five answers 1 and writes *value when the attribute exists.
    virtual int getIntAttribute(const char* name, int* value) = 0;
    virtual int getFloatAttribute(const char* name, float* value) = 0;
    virtual int getColorAttribute(const char* name, AColor* value) = 0;
    virtual int getVectorAttribute(const char* name, Vector* value) = 0;
    virtual int hasAttribute(const char* name) = 0;
    // The text of a string attribute, or null when there is none.
    virtual const char* getStringAttribute(const char* name) = 0;
};

// Interface kPointTransformId of a shading context object, used by 3D mapping.
class PointTransform : public PluginInterface {
public:
    PluginId interfaceId() override { return kPointTransformId; }
    virtual Vector objectPoint(const ShadingContext& sc) = 0;
    virtual Vector objectNormal(const ShadingContext& sc) = 0;
    // The point in mapping space.
    virtual Vector transformPoint(const ShadingContext& sc, const Vector& point) = 0;
};

}  // namespace KivoUtils
