#include "PrismelExposureLookupFilter.h"

#include "PrismelContext.h"

namespace prismel {

// The lookup of the lookup filter after the exposure filter's product. The product is clamped and
// rounded to the nearest of 256 levels, as the 8-bit framebuffer of a separate exposure pass stores
// it, so blue falls on a table tile as it would after that pass: without the rounding, blue between
// two levels mixes two tiles and a steep table moves the output up to 4 levels. With it the output
// is within 1 level of the two passes (the shader compiler computes the lookup's coordinates from
// the rounded value a hair differently than from a sampled one).
const char* const kPrismelExposureLookupFragmentShaderString = R"(
varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
uniform lowp float intensity;
uniform highp float exposure;
uniform highp float levelStep;
void main() {
    highp vec4 textureColor = texture2D(inputImageTexture, textureCoordinate);
    textureColor.rgb = floor(clamp(textureColor.rgb * pow(2.0, exposure), 0.0, 1.0) * 255.0 + 0.5) * levelStep;
    highp float blueColor = textureColor.b * 255.0;
    highp vec2 quad1;
    quad1.y = floor(floor(blueColor) / 16.0);
    quad1.x = floor(blueColor) - (quad1.y * 16.0);
    highp vec2 quad2;
    quad2.y = floor(ceil(blueColor) / 16.0);
    quad2.x = ceil(blueColor) - (quad2.y * 16.0);
    highp vec2 texPos1;
    texPos1.x = (quad1.x * 0.0625) + 1.0 / 512.0 + ((0.0625 - 2.0 / 512.0) * textureColor.r);
    texPos1.y = (quad1.y * 0.0625) + 1.0 / 512.0 + ((0.0625 - 2.0 / 512.0) * textureColor.g);
    highp vec2 texPos2;
    texPos2.x = (quad2.x * 0.0625) + 1.0 / 512.0 + ((0.0625 - 2.0 / 512.0) * textureColor.r);
    texPos2.y = (quad2.y * 0.0625) + 1.0 / 512.0 + ((0.0625 - 2.0 / 512.0) * textureColor.g);
    lowp vec4 newColor1 = texture2D(inputImageTexture2, texPos1);
    lowp vec4 newColor2 = texture2D(inputImageTexture2, texPos2);
    lowp vec4 newColor = mix(newColor1, newColor2, fract(blueColor));
    gl_FragColor = vec4(newColor.rgb, textureColor.w);
}
)";

PrismelExposureLookupFilter::PrismelExposureLookupFilter()
    : PrismelLookupFilter(kPrismelExposureLookupFragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        exposureUniform_ = filterProgram_->uniformIndex("exposure");
        levelStepUniform_ = filterProgram_->uniformIndex("levelStep");
    });
    setFloat(1.0f / 255.0f, levelStepUniform_, filterProgram_);
    setExposure(0.0);
}

void PrismelExposureLookupFilter::setExposure(double newValue) {
    exposure_ = newValue;
    setFloat(static_cast<GLfloat>(exposure_), exposureUniform_, filterProgram_);
}

}  // namespace prismel
