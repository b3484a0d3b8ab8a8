// Overlays input 1 on input 0: multiplies where the base is dark, screens where it is light, with
// both alphas taken into account. The result is opaque.
#pragma once

#include "PrismelTwoInputFilter.h"

namespace prismel {

class PrismelOverlayBlendFilter : public PrismelTwoInputFilter {
public:
    PrismelOverlayBlendFilter();

    // The blend as a GLSL function, overlayColour(base, overlay), giving the three colour
    // channels from the two RGBA colours, for shaders that read their inputs differently.
    static const char* colourShaderFunction();
    // The same for an opaque overlay at an opacity over an opaque base,
    // overlayOverOpaque(base, overlay, opacity) on the colours: equal up to float rounding, in fewer
    // operations.
    static const char* overOpaqueColourShaderFunction();
};

}  // namespace prismel
