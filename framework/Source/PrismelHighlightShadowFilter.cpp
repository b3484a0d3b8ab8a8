/*
 * Passes two amounts, shadows and highlights, to the uniforms of a single-pass fragment shader.
 */
#include "PrismelHighlightShadowFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelHighlightShadowFilter::PrismelHighlightShadowFilter()
    : PrismelFilter(shaderSource("PrismelHighlightShadowFilter.frag")) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        shadowsUniform_ = filterProgram_->uniformIndex("shadows");
        highlightsUniform_ = filterProgram_->uniformIndex("highlights");
    });
    // These follow the lookup above because each setter sends its value through the stored uniform
    // index; before it, both indexes would still be -1.
    setShadows(0.0);
    setHighlights(1.0);
}

void PrismelHighlightShadowFilter::setShadows(double newValue) {
    shadows_ = newValue;
    setFloat(static_cast<GLfloat>(shadows_), shadowsUniform_, filterProgram_);
}

void PrismelHighlightShadowFilter::setHighlights(double newValue) {
    highlights_ = newValue;
    setFloat(static_cast<GLfloat>(highlights_), highlightsUniform_, filterProgram_);
}

}  // namespace prismel
