// Every plug-in class and interface identifier that the host and this library exchange.
#pragma once

#include "host/types.h"

namespace KivoUtils {

constexpr PluginId EXT_TEXTURE = 0x77780002ull;               // 2004353026
constexpr PluginId EXT_TEXTURE_FLOAT = 0x7782F8E5ull;         // 2005072101
constexpr PluginId EXT_KIVO_PLUGIN = 0x7776FFFFull;           // 2004287487
constexpr PluginId EXT_RTTEX = 0x77CFFFA6ull;                 // 2010120102
constexpr PluginId EXT_SETTABLE_PARAM = 0xBABADED3ull;        // 3132808915
constexpr PluginId EXT_CLONEABLE_PARAM = 0x77DE0EDCull;       // 2011041500
constexpr PluginId EXT_COMMON_TEXTURE_NOISE = 0x77A213C9ull;  // 2007110601

// Unnamed interfaces: the renderer's class registry access, the sampler of a "BitmapBuffer"
// instance, the attribute lookup of a shading point's attribute source, and the point
// transformation that 3D mapping asks of a shading context object.
constexpr PluginId kClassRegistryAccessId = 0x77C07202ull;  // 2009100802
constexpr PluginId kBitmapSamplerId = 0x77780003ull;        // 2004353027
constexpr PluginId kAttributeLookupId = 0xFFFF0002ull;      // 4294901762
constexpr PluginId kPointTransformId = 0x77915061ull;       // 2006012001

// Plug-in class identifier of TexCustomBitmap.
constexpr PluginId kTexCustomBitmapClassId = 0x77CF8FEDull;  // 2010091501

static_assert(EXT_TEXTURE == 2004353026ull && EXT_TEXTURE_FLOAT == 2005072101ull &&
                  EXT_KIVO_PLUGIN == 2004287487ull && EXT_RTTEX == 2010120102ull &&
                  EXT_SETTABLE_PARAM == 3132808915ull && EXT_CLONEABLE_PARAM == 2011041500ull &&
                  EXT_COMMON_TEXTURE_NOISE == 2007110601ull,
              "named identifiers must match their decimal values");
static_assert(kClassRegistryAccessId == 2009100802ull && kBitmapSamplerId == 2004353027ull &&
                  kAttributeLookupId == 4294901762ull && kPointTransformId == 2006012001ull &&
                  kTexCustomBitmapClassId == 2010091501ull,
              "unnamed identifiers must match their decimal values");

}  // namespace KivoUtils
