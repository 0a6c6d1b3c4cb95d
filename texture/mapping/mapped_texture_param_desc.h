// The parameter rows of a mapped texture: the common rows, then the mapping rows.
#pragma once

#include "texture/common/common_texture_param_desc.h"

// Values of the flags word that select the optional mapping parameters.
constexpr int kMappingHasTile = 1;
constexpr int kMappingHas3dMapping = 2;
constexpr int kMappingHasWrap = 8;

class MappedTextureParamDesc : public CommonTextureParamDesc {
public:
    // The optional rows come first, each only when its flag value is set in flags.
    explicit MappedTextureParamDesc(int flags);
};
