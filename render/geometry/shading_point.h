// The reference host's shading context: what a texture query receives, plus what the host's
// own UVW generators read of the shaded object.
#pragma once

#include "host/shading_context.h"

namespace refhost {

class UvwMapping;

// Every ShadingContext that this host hands to a texture is a ShadingPoint.
class ShadingPoint : public KivoUtils::ShadingContext {
public:
    // The shaded object's own mapping (null: the identity of its coordinates).
    const UvwMapping* objectMapping = nullptr;
    // Whether that mapping takes the object's UV set 1 (secondObject) rather than set 0.
    bool objectSecondSet = false;
    // The object's coordinates (x, y) at the point: on the image plane the unit square of its
    // bounds, y up; on a mesh or shape its UV set 0 (and second* its UV set 1).
    // Each pair is written whole with storePair (pair_store.h), on a 16-byte boundary, as the
    // generator reads it straight after.
    alignas(16) double object[2] = {0.0, 0.0};
    // Change of the object coordinates from this sample to the next one to the right and
    // to the next one down: the sample's footprint.
    alignas(16) double stepRight[2] = {0.0, 0.0};
    alignas(16) double stepDown[2] = {0.0, 0.0};
    alignas(16) double secondObject[2] = {0.0, 0.0};
    alignas(16) double secondStepRight[2] = {0.0, 0.0};
    alignas(16) double secondStepDown[2] = {0.0, 0.0};
};

}  // namespace refhost
