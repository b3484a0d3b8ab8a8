/*
 * Looks up the vignette shader's four uniforms once, then keeps each setting in a field and sends
 * it to the program whenever its setter is called.
 */
#include "PrismelVignetteFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelVignetteFilter::PrismelVignetteFilter() : PrismelFilter(shaderSource("PrismelVignetteFilter.frag")) {
    // Must finish before the setters below, which pass these locations on; until then they are -1.
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        vignetteCenterUniform_ = filterProgram_->uniformIndex("vignetteCenter");
        vignetteColorUniform_ = filterProgram_->uniformIndex("vignetteColor");
        vignetteStartUniform_ = filterProgram_->uniformIndex("vignetteStart");
        vignetteEndUniform_ = filterProgram_->uniformIndex("vignetteEnd");
    });
    // The field initialisers hold the same defaults but do not reach the shader; these calls send
    // them. Change both together.
    setVignetteCenter({0.5, 0.5});
    setVignetteColor({0.0f, 0.0f, 0.0f});
    setVignetteStart(0.3);
    setVignetteEnd(0.75);
}

void PrismelVignetteFilter::setVignetteCenter(Point newValue) {
    vignetteCenter_ = newValue;
    setPoint(vignetteCenter_, vignetteCenterUniform_, filterProgram_);
}

void PrismelVignetteFilter::setVignetteColor(GPUVector3 newValue) {
    vignetteColor_ = newValue;
    setVec3(vignetteColor_, vignetteColorUniform_, filterProgram_);
}

void PrismelVignetteFilter::setVignetteStart(double newValue) {
    vignetteStart_ = newValue;
    // Only the sent value is narrowed to float; the getter returns the double unchanged.
    setFloat(static_cast<GLfloat>(vignetteStart_), vignetteStartUniform_, filterProgram_);
}

void PrismelVignetteFilter::setVignetteEnd(double newValue) {
    vignetteEnd_ = newValue;
    setFloat(static_cast<GLfloat>(vignetteEnd_), vignetteEndUniform_, filterProgram_);
}

}  // namespace prismel
