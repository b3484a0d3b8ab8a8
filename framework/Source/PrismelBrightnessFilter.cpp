/*
 * Shifts the colour of each pixel by a constant held in a shader uniform, which setBrightness
 * stores and forwards to the program.
 */
#include "PrismelBrightnessFilter.h"

#include "PrismelContext.h"

namespace prismel {

namespace {
// Negative values darken. In a normalised framebuffer results are clamped, so 0.75 + 0.5 is stored
// as 1.0.
const char* const kBrightnessFragmentShaderString =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform mediump float "
    "brightness; void main() { mediump vec4 textureColor = texture2D(inputImageTexture, textureCoordinate); "
    "gl_FragColor = vec4(textureColor.rgb + vec3(brightness), textureColor.w); }";
}  // namespace

PrismelBrightnessFilter::PrismelBrightnessFilter() : PrismelFilter(kBrightnessFragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        brightnessUniform_ = filterProgram_->uniformIndex("brightness");
    });
    // Comes after the lookup because it needs the uniform's location.
    setBrightness(0.0);
}

void PrismelBrightnessFilter::setBrightness(double newValue) {
    brightness_ = newValue;
    setFloat(static_cast<GLfloat>(brightness_), brightnessUniform_, filterProgram_);
}

}  // namespace prismel
