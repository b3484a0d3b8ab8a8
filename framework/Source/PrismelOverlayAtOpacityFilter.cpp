/*
 * Passes the opacity and the coordinate mapping of both inputs to the shader as named uniforms,
 * starting from a mapping that changes nothing.
 */
#include "PrismelOverlayAtOpacityFilter.h"

#include "PrismelShaderSource.h"

namespace prismel {

PrismelOverlayAtOpacityFilter::PrismelOverlayAtOpacityFilter(double opacity)
    : PrismelTwoInputFilter(shaderSource("PrismelOverlayAtOpacityFilter.vert"),
                            shaderSource("PrismelOverlayAtOpacityFilter.frag")) {
    setFloat(static_cast<GLfloat>(opacity), "overlayOpacity");
    setBaseCoordinates({1, 1}, {0, 0});
    setOverlayCoordinates({1, 1}, {0, 0});
}

// Size carries a pair of factors here, not pixels: scale 0.5 with offset 0.25 reads coordinate 1
// at 0.75.
void PrismelOverlayAtOpacityFilter::setBaseCoordinates(Size scale, Size offset) {
    setSize(scale, "baseScale");
    setSize(offset, "baseOffset");
}

void PrismelOverlayAtOpacityFilter::setOverlayCoordinates(Size scale, Size offset) {
    setSize(scale, "overlayScale");
    setSize(offset, "overlayOffset");
}

}  // namespace prismel
