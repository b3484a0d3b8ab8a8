/*
 * Scales each colour channel's distance from 0.5 in the base filter's single pass. The constructor
 * finds the uniform's location before it first sets the value, since the setter passes that
 * location on.
 */
#include "PrismelContrastFilter.h"

#include "PrismelContext.h"

namespace prismel {

namespace {
const char* const kContrastFragmentShaderString =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform mediump float "
    "contrast; void main() { mediump vec4 textureColor = texture2D(inputImageTexture, textureCoordinate); "
    "gl_FragColor = vec4((textureColor.rgb - vec3(0.5)) * contrast + vec3(0.5), textureColor.w); }";
}  // namespace

PrismelContrastFilter::PrismelContrastFilter() : PrismelFilter(kContrastFragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        // At 2.0, a channel of 0.75 becomes (0.75 - 0.5) * 2 + 0.5 = 1.0.
        contrastUniform_ = filterProgram_->uniformIndex("contrast");
    });
    setContrast(1.0);
}

void PrismelContrastFilter::setContrast(double newValue) {
    contrast_ = newValue;
    setFloat(static_cast<GLfloat>(contrast_), contrastUniform_, filterProgram_);
}

}  // namespace prismel
