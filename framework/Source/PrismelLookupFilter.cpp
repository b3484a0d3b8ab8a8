#include "PrismelLookupFilter.h"

#include "PrismelContext.h"

namespace prismel {

// The sample points run from the centre of a tile's first texel (1/512 of a 256-texel table) to
// the centre of its last, so bilinear filtering interpolates between the 16 nodes of a tile row
// and never bleeds into the neighbouring tile.
// Blue is read from one tile, that of the nearest level. The input is an 8-bit texture drawn texel
// for texel, so its blue is always a level, k = b * 255 is whole, and the mix of tiles floor(k) and
// ceil(k) by fract(k) is that one tile: a second fetch and the mix would only add work (about a
// fifth of the pass on a software GPU). An input resampled between texels would have its blue
// rounded to a level, as an 8-bit framebuffer between the two passes would store it.
// With a base table both tables are read at the same point: bilinear filtering is linear, so the
// mix of the two samples is the sample of the blended table, short of that table's 8-bit rounding.
std::string lookupFragmentShaderString(std::string_view declarations, std::string_view adjustment,
                                       bool withBaseTable) {
    std::string shader = R"(
varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
uniform lowp float intensity;
)";
    if (withBaseTable) shader += "uniform sampler2D inputImageTexture3;\nuniform highp float strength;\n";
    shader += declarations;
    shader += R"(
void main() {
    highp vec4 textureColor = texture2D(inputImageTexture, textureCoordinate);
)";
    shader += adjustment;
    shader += R"(
    highp float blueLevel = floor(textureColor.b * 255.0 + 0.5);
    highp vec2 quad;
    quad.y = floor(blueLevel / 16.0);
    quad.x = blueLevel - (quad.y * 16.0);
    highp vec2 texPos = quad * 0.0625 + 1.0 / 512.0 + (0.0625 - 2.0 / 512.0) * textureColor.rg;
)";
    if (withBaseTable)
        shader += R"(
    highp vec4 filmColor = texture2D(inputImageTexture2, texPos);
    highp vec4 baseColor = texture2D(inputImageTexture3, texPos);
    highp vec3 newColor = mix(baseColor.rgb, filmColor.rgb, strength * filmColor.a);
    gl_FragColor = vec4(newColor, textureColor.w);
}
)";
    else
        shader += R"(
    lowp vec4 newColor = texture2D(inputImageTexture2, texPos);
    gl_FragColor = vec4(newColor.rgb, textureColor.w);
}
)";
    return shader;
}

const std::string kPrismelLookupFragmentShaderString = lookupFragmentShaderString();
const std::string kPrismelBaseMixLookupFragmentShaderString = lookupFragmentShaderString({}, {}, true);

PrismelLookupFilter::PrismelLookupFilter() : PrismelLookupFilter(kPrismelLookupFragmentShaderString) {}

PrismelLookupFilter::PrismelLookupFilter(const std::string& fragmentShaderString)
    : PrismelTwoInputFilter(fragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        intensityUniform_ = filterProgram_->uniformIndex("intensity");
        strengthUniform_ = filterProgram_->uniformIndex("strength");
        baseTextureUniform_ = filterProgram_->uniformIndex("inputImageTexture3");
    });
    setIntensity(1.0);
    if (strengthUniform_ >= 0) setStrength(1.0);
}

void PrismelLookupFilter::setIntensity(double newValue) {
    intensity_ = newValue;
    setFloat(static_cast<GLfloat>(intensity_), intensityUniform_, filterProgram_);
}

void PrismelLookupFilter::setBaseLookupTable(const ardeno::Bitmap& table) {
    basePicture_ = std::make_shared<PrismelPicture>(table);
}

void PrismelLookupFilter::setStrength(double newValue) {
    strength_ = newValue;
    setFloat(static_cast<GLfloat>(strength_), strengthUniform_, filterProgram_);
}

void PrismelLookupFilter::bindFurtherInputs() {
    // The picture's texture lives as long as the picture; it is never handed back to the pool.
    if (basePicture_ && baseTextureUniform_ >= 0)
        bindInput(basePicture_->framebufferForOutput(), GL_TEXTURE4, baseTextureUniform_);
}

}  // namespace prismel
