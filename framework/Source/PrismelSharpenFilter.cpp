#include "PrismelSharpenFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelSharpenFilter::PrismelSharpenFilter()
    : PrismelFilter(shaderSource("PrismelSharpenFilter.vert"), shaderSource("PrismelSharpenFilter.frag")) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        sharpnessUniform_ = filterProgram_->uniformIndex("sharpness");
        imageWidthFactorUniform_ = filterProgram_->uniformIndex("imageWidthFactor");
        imageHeightFactorUniform_ = filterProgram_->uniformIndex("imageHeightFactor");
    });
    setSharpness(0.0);
}

void PrismelSharpenFilter::setSharpness(double newValue) {
    sharpness_ = newValue;
    setFloat(static_cast<GLfloat>(sharpness_), sharpnessUniform_, filterProgram_);
}

void PrismelSharpenFilter::setupFilterForSize(Size filterFrameSize) {
    dispatchSyncOnProcessingQueue([&] {
        // glUniform1f writes to the program in use, so this one has to be made active first.
        PrismelContext::setActiveShaderProgram(filterProgram_);
        // The steps are taken in the unrotated input, whose sides are swapped when turned sideways.
        if (rotationSwapsWidthAndHeight(inputRotation_)) {
            // A frame of 200 x 100 turned sideways comes from an input 100 wide and 200 high, so
            // the width step is 1/100 and the height step 1/200.
            imageWidthFactor_ = static_cast<GLfloat>(1.0 / filterFrameSize.height);
            imageHeightFactor_ = static_cast<GLfloat>(1.0 / filterFrameSize.width);
        } else {
            imageWidthFactor_ = static_cast<GLfloat>(1.0 / filterFrameSize.width);
            imageHeightFactor_ = static_cast<GLfloat>(1.0 / filterFrameSize.height);
        }
        glUniform1f(imageWidthFactorUniform_, imageWidthFactor_);
        glUniform1f(imageHeightFactorUniform_, imageHeightFactor_);
    });
}

// Sharpen filters share one program: each re-sends its own size factors before it draws, so two
// of them at different sizes do not step by each other's texels.
void PrismelSharpenFilter::setUniformsForProgramAtIndex(GLuint programIndex) {
    // The base class sends its own uniforms first. The two calls after it write to whichever
    // program is current, so filterProgram_ must be in use by then.
    PrismelFilter::setUniformsForProgramAtIndex(programIndex);
    glUniform1f(imageWidthFactorUniform_, imageWidthFactor_);
    glUniform1f(imageHeightFactorUniform_, imageHeightFactor_);
}

}  // namespace prismel
