/*
 * Blends a second input over the first in one fragment shader whose strength is a uniform. The
 * constructor looks up the uniform's location on the processing queue, and setMix stores each new
 * strength and passes it on to the program.
 */
#include "PrismelAlphaBlendFilter.h"

#include "PrismelContext.h"

namespace prismel {

namespace {
const char* const kAlphaBlendFragmentShaderString =
    "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "
    "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; "
    "uniform mediump float mixturePercent; "
    "void main() { mediump vec4 textureColor = texture2D(inputImageTexture, textureCoordinate); "
    "mediump vec4 textureColor2 = texture2D(inputImageTexture2, textureCoordinate2); "
    "gl_FragColor = vec4(mix(textureColor.rgb, textureColor2.rgb, textureColor2.a * mixturePercent), "
    "textureColor.a); }";
}  // namespace

PrismelAlphaBlendFilter::PrismelAlphaBlendFilter() : PrismelTwoInputFilter(kAlphaBlendFragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        mixUniform_ = filterProgram_->uniformIndex("mixturePercent");
    });
    // Must follow the lookup, since it uses mixUniform_.
    setMix(0.5);
}

void PrismelAlphaBlendFilter::setMix(double newValue) {
    mix_ = newValue;
    setFloat(static_cast<GLfloat>(mix_), mixUniform_, filterProgram_);
}

}  // namespace prismel
