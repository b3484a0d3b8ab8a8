/*
 * Finds the blend shader's mix uniform on the processing queue, then sends it each new mix as a
 * float.
 */
#include "PrismelAlphaBlendFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelAlphaBlendFilter::PrismelAlphaBlendFilter()
    : PrismelTwoInputFilter(shaderSource("PrismelAlphaBlendFilter.frag")) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        mixUniform_ = filterProgram_->uniformIndex("mixturePercent");
    });
    // Has to follow the lookup, since setMix passes on mixUniform_, which is -1 until then.
    setMix(0.5);
}

void PrismelAlphaBlendFilter::setMix(double newValue) {
    mix_ = newValue;
    setFloat(static_cast<GLfloat>(mix_), mixUniform_, filterProgram_);
}

}  // namespace prismel
