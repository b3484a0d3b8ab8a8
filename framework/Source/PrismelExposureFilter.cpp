/*
 * Keeps the exposure twice: as a double for the filter's own checks and as a float uniform for its
 * shader.
 */
#include "PrismelExposureFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelExposureFilter::PrismelExposureFilter() : PrismelFilter(shaderSource("PrismelExposureFilter.frag")) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        exposureUniform_ = filterProgram_->uniformIndex("exposure");
    });
    setExposure(0.0);
}

void PrismelExposureFilter::setExposure(double newValue) {
    // leavesInputUnchanged compares this stored double with 0.0, not the float sent below.
    exposure_ = newValue;
    setFloat(static_cast<GLfloat>(exposure_), exposureUniform_, filterProgram_);
}

}  // namespace prismel
