/*
 * Binds a contrast value to its shader uniform, looked up once at construction and reused by each
 * setContrast call.
 */
#include "PrismelContrastFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelContrastFilter::PrismelContrastFilter() : PrismelFilter(shaderSource("PrismelContrastFilter.frag")) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        // The queued lambda captures by reference; the synchronous dispatch finishes before
        // setContrast needs this location.
        contrastUniform_ = filterProgram_->uniformIndex("contrast");
    });
    setContrast(1.0);
}

void PrismelContrastFilter::setContrast(double newValue) {
    contrast_ = newValue;
    setFloat(static_cast<GLfloat>(contrast_), contrastUniform_, filterProgram_);
}

}  // namespace prismel
