// The parameter rows of every common texture.
#pragma once

#include "host/parameter_list.h"

class CommonTextureParamDesc : public KivoUtils::KivoParameterListDesc {
public:
    // Adds the common input rows, then the four outputs.
    CommonTextureParamDesc();
};
