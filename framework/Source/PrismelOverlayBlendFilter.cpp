/*
 * Fetches the filter's own fragment shader and two GLSL pieces by file name; a name that was not
 * compiled in stops the engine.
 */
#include "PrismelOverlayBlendFilter.h"

#include "PrismelShaderSource.h"

namespace prismel {

const char* PrismelOverlayBlendFilter::colourShaderFunction() {
    return shaderSource("PrismelOverlayColour.glsl");
}

const char* PrismelOverlayBlendFilter::overOpaqueColourShaderFunction() {
    return shaderSource("PrismelOverlayOverOpaque.glsl");
}

PrismelOverlayBlendFilter::PrismelOverlayBlendFilter()
    : PrismelTwoInputFilter(shaderSource("PrismelOverlayBlendFilter.frag")) {}

}  // namespace prismel
