/*
 * Builds a mapped texture's parameter rows after the common ones: the optional rows picked by
 * flags, then the fixed set for generator, sector, tiling, jitter and UV noise. MappedTexture
 * binds its members to these rows by name, so a renamed row must be renamed in its constructor
 * too.
 */
#include "texture/mapping/mapped_texture_param_desc.h"

#include "host/identifiers.h"

MappedTextureParamDesc::MappedTextureParamDesc(int flags) {
    // With this row tile defaults to 1; without it MappedTexture keeps tile at 0.
    if (flags & kMappingHasTile) {
        addParamInt("tile", 1, -1, "0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V",
                    nullptr);
    }
    if (flags & kMappingHas3dMapping) addParamBool("use_3d_mapping", true, -1, nullptr, nullptr);
    if (flags & kMappingHasWrap) addParamBool("wrap", true, -1, nullptr, nullptr);
    addParamPlugin("uvwgen", KivoUtils::EXT_TEXTURE, -1, "The uvw generator for the texture",
                   nullptr);
    addParamInt("placement_type", 0, -1,
                "The way the valid portion of the texture is applied: 0 - the whole texture is "
                "valid, 1 - crop, 2 -place",
                nullptr);
    addParamFloat("u", 0.0f, -1, "U coordinate of the valid texture sector", nullptr);
    // Measured from the top: v 0.1 with h 0.5 covers UV y from 0.4 to 0.9.
    addParamFloat("v", 0.0f, -1, "V coordinate of the valid texture sector", nullptr);
    addParamFloat("w", 1.0f, -1, "Width of the valid texture sector", nullptr);
    addParamFloat("h", 1.0f, -1, "Height of the valid texture sector", nullptr);
    // Place mode only: w 0.5 and jitter 1 draw the left edge from 0 to 0.5, replacing u unless the
    // draw is 0.
    addParamFloat("jitter", 0.0f, -1, "Amount of random placement variation", nullptr);
    addParamInt("tile_u", 0, -1, "If true there is horizontal tiling", nullptr);
    addParamInt("tile_v", 0, -1, "If true there is vertical tiling", nullptr);
    addParamInt("uv_noise_on", 0, -1, "If true the noise is enabled", nullptr);
    addParamInt("uv_noise_animate", 0, -1, "If true the noise is animated", nullptr);
    addParamFloat("uv_noise_amount", 1.0f, -1, "UV noise amount", nullptr);
    addParamFloat("uv_noise_levels", 1.0f, -1, "UV noise iterations", nullptr);
    addParamFloat("uv_noise_size", 1.0f, -1, "UV noise size", nullptr);
    addParamFloat("un_noise_phase", 0.0f, -1, "UV noise phase", nullptr);
}
