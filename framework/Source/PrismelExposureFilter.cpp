/*
 * Multiplies the colour in the base filter's single pass by a factor the shader derives from one
 * uniform, whose location the constructor finds before it sends the first value.
 */
#include "PrismelExposureFilter.h"

#include "PrismelContext.h"

namespace prismel {

namespace {
const char* const kExposureFragmentShaderString =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform highp float "
    "exposure; void main() { mediump vec4 textureColor = texture2D(inputImageTexture, textureCoordinate); "
    "gl_FragColor = vec4(textureColor.rgb * pow(2.0, exposure), textureColor.w); }";
}  // namespace

PrismelExposureFilter::PrismelExposureFilter() : PrismelFilter(kExposureFragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        exposureUniform_ = filterProgram_->uniformIndex("exposure");
    });
    setExposure(0.0);
}

void PrismelExposureFilter::setExposure(double newValue) {
    // At exactly 0.0 leavesInputUnchanged holds, and the base class may hand its input on without
    // drawing.
    exposure_ = newValue;
    setFloat(static_cast<GLfloat>(exposure_), exposureUniform_, filterProgram_);
}

}  // namespace prismel
