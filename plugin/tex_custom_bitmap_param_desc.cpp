/*
 * Passes the mapping flags to the base description and checks their value at compile time.
 */
#include "plugin/tex_custom_bitmap_param_desc.h"

static_assert(kTexCustomBitmapMappingFlags == 1, "TexCustomBitmap maps with the flags word 1");

TexCustomBitmapParamDesc::TexCustomBitmapParamDesc()
    : MappedTextureParamDesc(kTexCustomBitmapMappingFlags) {}
