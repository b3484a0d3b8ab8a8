// Overlays input 1 on input 0: multiplies where the base is dark, screens where it is light, with
// both alphas taken into account. The result is opaque.
#pragma once

#include "PrismelTwoInputFilter.h"

namespace prismel {

class PrismelOverlayBlendFilter : public PrismelTwoInputFilter {
public:
    PrismelOverlayBlendFilter();

    // The blend of one channel as a GLSL function, overlayChannel(base, baseAlpha, overlay,
    // overlayAlpha), for shaders that read their inputs differently.
    static const char* channelShaderFunction();
};

}  // namespace prismel
