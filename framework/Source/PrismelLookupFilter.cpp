#include "PrismelLookupFilter.h"

#include "PrismelContext.h"
#include "PrismelShaders.h"

namespace prismel {

// The shaders (framework/Shaders/Prismel*LookupFilter.frag) read blue from one tile, that of the
// nearest level. The input is an 8-bit texture drawn texel for texel, so its blue is always a
// level, k = b * 255 is whole, and the mix of tiles floor(k) and ceil(k) by fract(k) is that one
// tile: a second fetch and the mix would only add work (about a fifth of the pass on a software
// GPU). An input resampled between texels would have its blue rounded to a level, as an 8-bit
// framebuffer between the two passes would store it. With a base table both tables are read at
// the same point: bilinear filtering is linear, so the mix of the two samples is the sample of the
// blended table, short of that table's 8-bit rounding.
const std::string kPrismelLookupFragmentShaderString = shaders::kPrismelLookupFilterFrag;
const std::string kPrismelBaseMixLookupFragmentShaderString = shaders::kPrismelBaseMixLookupFilterFrag;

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
