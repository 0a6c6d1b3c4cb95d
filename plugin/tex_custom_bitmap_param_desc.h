// The parameter rows of TexCustomBitmap: the common texture rows, then the mapping rows of the
// flags word 1, so "tile" is a row and "use_3d_mapping" and "wrap" are not.
#pragma once

#include "texture/mapping/mapped_texture_param_desc.h"

// The flags word that TexCustomBitmap gives both its description and its mapped texture.
constexpr int kTexCustomBitmapMappingFlags = kMappingHasTile;

class TexCustomBitmapParamDesc : public MappedTextureParamDesc {
public:
    // Adds no row of its own; the texture's "file" value is not a row.
    TexCustomBitmapParamDesc();
};
