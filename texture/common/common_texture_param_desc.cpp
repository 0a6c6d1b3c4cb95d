/*
 * Builds the shared parameter table once, in the constructor: each call adds one row with its name
 * and help text, and the input rows also carry a default. No colour is computed here.
 */
#include "texture/common/common_texture_param_desc.h"

using KivoUtils::AColor;

CommonTextureParamDesc::CommonTextureParamDesc() {
    addParamInt("compatibility_with", 0, -1,
                "This is used to differentiate between textures exported from different "
                "applications. The value means : 0 - 3ds Max (this is also the default), 1 - "
                "Maya, ...",
                nullptr);
    addParamBool("alpha_from_intensity", false, -1,
                 "If true, the resulting alpha is the color intensity; otherwise the alpha is "
                 "taken from the bitmap alpha",
                 nullptr);
    addParamBool("invert", false, -1, "If true, the resulting texture color will be inverted",
                 nullptr);
    // By its help text this matters only when invert is on, so the default of true changes nothing
    // while invert stays false.
    addParamBool("invert_alpha", true, -1,
                 "If true and invert is on, the resulting texture alpha will be inverted too. If "
                 "false, just the color will be inverted",
                 nullptr);
    // A multiplier of 1 and an offset of 0 are neutral: 0.3 gives 0.3 * 1 + 0 = 0.3. The alpha
    // pair below follows the same rule.
    addParamTexture("color_mult", AColor{1.0f, 1.0f, 1.0f, 1.0f}, -1,
                    "A multiplier for the texture color", nullptr);
    addParamTexture("color_offset", AColor{0.0f, 0.0f, 0.0f, 0.0f}, -1,
                    "An additional offset for the texture color", nullptr);
    addParamTextureFloat("alpha_mult", 1.0f, -1, "A multiplier for the texture alpha", nullptr);
    addParamTextureFloat("alpha_offset", 0.0f, -1, "An additional offset for the texture alpha",
                         nullptr);
    addParamTexture("nouvw_color", AColor{0.5f, 0.5f, 0.5f, 1.0f}, -1,
                    "The color when there are no valid uvw coordinates", nullptr);
    // CommonIntensTex::fillDescriptor passes the literal "color" to its parent, so a rename here
    // has to be made there too.
    addOutputParamTexture("color", "The resulting color", nullptr);
    // A colour row, as CommonTransparencyTex is a TextureInterface; the two rows after it are
    // float rows to match the TextureFloatInterface classes.
    addOutputParamTexture("out_transparency", "The resulting transparency", nullptr);
    addOutputParamTextureFloat("out_alpha", "The resulting alpha", nullptr);
    addOutputParamTextureFloat("out_intensity", "The resulting intensity", nullptr);
}
