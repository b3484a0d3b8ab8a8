/*
 * Blends each pixel towards one colour by its distance from a centre point, in a single pass. The
 * constructor looks up the uniform locations and then sends the defaults through the public
 * setters, which store a value and pass it on with its location.
 */
#include "PrismelVignetteFilter.h"

#include "PrismelContext.h"

namespace prismel {

namespace {
// With the defaults, a distance of 0.525 is halfway from 0.3 to 0.75 and gives an even mix. A
// corner lies about 0.707 from the centre and gets about 97 percent of the colour. The start must
// stay below the end, as smoothstep is undefined otherwise.
const char* const kVignetteFragmentShaderString =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
    "uniform highp vec2 vignetteCenter; uniform mediump vec3 vignetteColor; "
    "uniform highp float vignetteStart; uniform highp float vignetteEnd; "
    "void main() { mediump vec4 sourceImageColor = texture2D(inputImageTexture, textureCoordinate); "
    "highp float d = distance(textureCoordinate, vignetteCenter); "
    "highp float percent = smoothstep(vignetteStart, vignetteEnd, d); "
    "gl_FragColor = vec4(mix(sourceImageColor.rgb, vignetteColor, percent), sourceImageColor.a); }";
}  // namespace

PrismelVignetteFilter::PrismelVignetteFilter() : PrismelFilter(kVignetteFragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        vignetteCenterUniform_ = filterProgram_->uniformIndex("vignetteCenter");
        vignetteColorUniform_ = filterProgram_->uniformIndex("vignetteColor");
        vignetteStartUniform_ = filterProgram_->uniformIndex("vignetteStart");
        vignetteEndUniform_ = filterProgram_->uniformIndex("vignetteEnd");
    });
    // These calls need the locations found above. They also put the defaults into the program,
    // which the member initializers alone do not do.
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

// The shader receives a float, while the getter still returns the double as given.
void PrismelVignetteFilter::setVignetteStart(double newValue) {
    vignetteStart_ = newValue;
    setFloat(static_cast<GLfloat>(vignetteStart_), vignetteStartUniform_, filterProgram_);
}

void PrismelVignetteFilter::setVignetteEnd(double newValue) {
    vignetteEnd_ = newValue;
    setFloat(static_cast<GLfloat>(vignetteEnd_), vignetteEndUniform_, filterProgram_);
}

}  // namespace prismel
