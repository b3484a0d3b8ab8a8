/*
 * Works out how far the shaders of a two-pass filter step between neighbouring texels, and sends
 * those offsets before each pass. Changing a spacing or the size recomputes all four offsets
 * through setupFilterForSize; they are stored in members and reach the programs in
 * setUniformsForProgramAtIndex at the next draw. Both programs must exist before their uniform
 * locations are looked up.
 */
#include "PrismelTwoPassTextureSamplingFilter.h"

#include "PrismelContext.h"

namespace prismel {

PrismelTwoPassTextureSamplingFilter::PrismelTwoPassTextureSamplingFilter(
    const std::string& firstStageVertexShaderString, const std::string& firstStageFragmentShaderString,
    const std::string& secondStageVertexShaderString, const std::string& secondStageFragmentShaderString)
    : PrismelTwoPassFilter(firstStageVertexShaderString, firstStageFragmentShaderString,
                           secondStageVertexShaderString, secondStageFragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        bindTexelOffsetUniforms();
    });
    // Each setter recomputes the offsets for both passes; the first call can do so because the
    // horizontal spacing already has its member default of 1.0.
    setVerticalTexelSpacing(1.0);
    setHorizontalTexelSpacing(1.0);
}

PrismelTwoPassTextureSamplingFilter::PrismelTwoPassTextureSamplingFilter(
    const std::string& firstStageFragmentShaderString, const std::string& secondStageFragmentShaderString)
    : PrismelTwoPassTextureSamplingFilter(kPrismelVertexShaderString, firstStageFragmentShaderString,
                                          kPrismelVertexShaderString, secondStageFragmentShaderString) {}

// Both programs use the same uniform names, but locations belong to a program, so each pair is
// looked up separately. The locations must be looked up again if either program is replaced.
void PrismelTwoPassTextureSamplingFilter::bindTexelOffsetUniforms() {
    verticalPassTexelWidthOffsetUniform_ = filterProgram_->uniformIndex("texelWidthOffset");
    verticalPassTexelHeightOffsetUniform_ = filterProgram_->uniformIndex("texelHeightOffset");
    horizontalPassTexelWidthOffsetUniform_ = secondFilterProgram_->uniformIndex("texelWidthOffset");
    horizontalPassTexelHeightOffsetUniform_ = secondFilterProgram_->uniformIndex("texelHeightOffset");
}

void PrismelTwoPassTextureSamplingFilter::setVerticalTexelSpacing(double newValue) {
    verticalTexelSpacing_ = newValue;
    setupFilterForSize(sizeOfFBO());
}

void PrismelTwoPassTextureSamplingFilter::setHorizontalTexelSpacing(double newValue) {
    horizontalTexelSpacing_ = newValue;
    setupFilterForSize(sizeOfFBO());
}

// For a 400 x 800 output and spacings of 1, the vertical step is 1/800 = 0.00125 and the
// horizontal step 1/400 = 0.0025. With rotateLeft the first pass gets (0.00125, 0) instead of (0,
// 0.00125). The rotation is read here, not at draw time.
void PrismelTwoPassTextureSamplingFilter::setupFilterForSize(Size filterFrameSize) {
    dispatchSyncOnProcessingQueue([&] {
        // The first pass reads the unrotated input: when the rotation turns it sideways, the
        // output's vertical axis is the input's horizontal one.
        const auto stepAlongHeight = static_cast<GLfloat>(verticalTexelSpacing_ / filterFrameSize.height);
        if (rotationSwapsWidthAndHeight(inputRotation_)) {
            verticalPassTexelWidthOffset_ = stepAlongHeight;
            verticalPassTexelHeightOffset_ = 0.0f;
        } else {
            verticalPassTexelWidthOffset_ = 0.0f;
            verticalPassTexelHeightOffset_ = stepAlongHeight;
        }
        // No rotation check is needed here: the second pass reads the intermediate image, which is
        // already upright.
        horizontalPassTexelWidthOffset_ =
            static_cast<GLfloat>(horizontalTexelSpacing_ / filterFrameSize.width);
        horizontalPassTexelHeightOffset_ = 0.0f;
    });
}

// The offsets are sent after the recorded values, so they win if a block was recorded for the same
// location. The program for the given index must be current.
void PrismelTwoPassTextureSamplingFilter::setUniformsForProgramAtIndex(GLuint programIndex) {
    PrismelTwoPassFilter::setUniformsForProgramAtIndex(programIndex);
    if (programIndex == 0) {
        glUniform1f(verticalPassTexelWidthOffsetUniform_, verticalPassTexelWidthOffset_);
        glUniform1f(verticalPassTexelHeightOffsetUniform_, verticalPassTexelHeightOffset_);
    } else {
        glUniform1f(horizontalPassTexelWidthOffsetUniform_, horizontalPassTexelWidthOffset_);
        glUniform1f(horizontalPassTexelHeightOffsetUniform_, horizontalPassTexelHeightOffset_);
    }
}

}  // namespace prismel
