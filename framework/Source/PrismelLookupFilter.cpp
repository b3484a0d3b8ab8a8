#include "PrismelLookupFilter.h"

#include "PrismelContext.h"

namespace prismel {

// The sample points run from the centre of a tile's first texel (1/512 of a 256-texel table) to
// the centre of its last, so bilinear filtering interpolates between the 16 nodes of a tile row
// and never bleeds into the neighbouring tile.
std::string lookupFragmentShaderString(std::string_view declarations, std::string_view adjustment) {
    std::string shader = R"(
varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
uniform lowp float intensity;
)";
    shader += declarations;
    shader += R"(
void main() {
    highp vec4 textureColor = texture2D(inputImageTexture, textureCoordinate);
)";
    shader += adjustment;
    shader += R"(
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
    return shader;
}

const std::string kPrismelLookupFragmentShaderString = lookupFragmentShaderString();

PrismelLookupFilter::PrismelLookupFilter() : PrismelLookupFilter(kPrismelLookupFragmentShaderString) {}

PrismelLookupFilter::PrismelLookupFilter(const std::string& fragmentShaderString)
    : PrismelTwoInputFilter(fragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        intensityUniform_ = filterProgram_->uniformIndex("intensity");
    });
    setIntensity(1.0);
}

void PrismelLookupFilter::setIntensity(double newValue) {
    intensity_ = newValue;
    setFloat(static_cast<GLfloat>(intensity_), intensityUniform_, filterProgram_);
}

}  // namespace prismel
