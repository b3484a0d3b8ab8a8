/*
 * Resolves the brightness uniform while the context is current, then routes every value, the
 * starting one included, through setBrightness.
 */
#include "PrismelBrightnessFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelBrightnessFilter::PrismelBrightnessFilter()
    : PrismelFilter(shaderSource("PrismelBrightnessFilter.frag")) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        brightnessUniform_ = filterProgram_->uniformIndex("brightness");
    });
    // Sends the neutral value explicitly, because the member's default of 0.0 never reaches the
    // program by itself.
    setBrightness(0.0);
}

void PrismelBrightnessFilter::setBrightness(double newValue) {
    brightness_ = newValue;
    setFloat(static_cast<GLfloat>(brightness_), brightnessUniform_, filterProgram_);
}

}  // namespace prismel
