/*
 * Looks up the saturation uniform once, then sends each new value to that location.
 */
#include "PrismelSaturationFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelSaturationFilter::PrismelSaturationFilter()
    : PrismelFilter(shaderSource("PrismelSaturationFilter.frag")) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        saturationUniform_ = filterProgram_->uniformIndex("saturation");
    });
    // Must follow the lookup above: until then the location is -1, which OpenGL silently ignores.
    setSaturation(1.0);
}

void PrismelSaturationFilter::setSaturation(double newValue) {
    saturation_ = newValue;
    setFloat(static_cast<GLfloat>(saturation_), saturationUniform_, filterProgram_);
}

}  // namespace prismel
