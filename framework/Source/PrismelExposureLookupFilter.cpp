#include "PrismelExposureLookupFilter.h"

#include "PrismelContext.h"
#include "PrismelShaders.h"

namespace prismel {

// The lookup of the lookup filter after the exposure filter's product. The product is clamped and
// rounded to the nearest of 256 levels, as the 8-bit framebuffer of a separate exposure pass stores
// it, so every channel falls on the table where it would after that pass: without the rounding,
// red and green between levels (and, before the lookup read one tile, blue) moved a steep table's
// output up to 4 levels. With it the output is within 1 level of the two passes (the shader
// compiler computes the lookup's coordinates from the rounded value a hair differently than from a
// sampled one).
const std::string kPrismelExposureLookupFragmentShaderString = shaders::kPrismelExposureLookupFilterFrag;
const std::string kPrismelExposureBaseMixLookupFragmentShaderString =
    shaders::kPrismelExposureBaseMixLookupFilterFrag;

PrismelExposureLookupFilter::PrismelExposureLookupFilter(bool withBaseTable)
    : PrismelLookupFilter(withBaseTable ? kPrismelExposureBaseMixLookupFragmentShaderString
                                        : kPrismelExposureLookupFragmentShaderString) {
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
