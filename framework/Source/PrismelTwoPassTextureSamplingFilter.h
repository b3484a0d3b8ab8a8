// A two-pass filter whose shaders sample neighbouring texels: the first (vertical) pass steps along
// the image's vertical axis after rotation, the second (horizontal) pass along the output's
// horizontal axis, one texel times the spacing. Both programs read "texelWidthOffset" and
// "texelHeightOffset".
#pragma once

#include "PrismelTwoPassFilter.h"

namespace prismel {

class PrismelTwoPassTextureSamplingFilter : public PrismelTwoPassFilter {
public:
    PrismelTwoPassTextureSamplingFilter(const std::string& firstStageVertexShaderString,
                                        const std::string& firstStageFragmentShaderString,
                                        const std::string& secondStageVertexShaderString,
                                        const std::string& secondStageFragmentShaderString);
    PrismelTwoPassTextureSamplingFilter(const std::string& firstStageFragmentShaderString,
                                        const std::string& secondStageFragmentShaderString);

    double verticalTexelSpacing() const { return verticalTexelSpacing_; }
    void setVerticalTexelSpacing(double newValue);
    double horizontalTexelSpacing() const { return horizontalTexelSpacing_; }
    void setHorizontalTexelSpacing(double newValue);

    void setupFilterForSize(Size filterFrameSize) override;
    void setUniformsForProgramAtIndex(GLuint programIndex) override;

    GLfloat verticalPassTexelWidthOffset() const { return verticalPassTexelWidthOffset_; }
    GLfloat verticalPassTexelHeightOffset() const { return verticalPassTexelHeightOffset_; }
    GLfloat horizontalPassTexelWidthOffset() const { return horizontalPassTexelWidthOffset_; }
    GLfloat horizontalPassTexelHeightOffset() const { return horizontalPassTexelHeightOffset_; }

protected:
    // Looks up the four offset locations in the current programs. On the processing queue.
    void bindTexelOffsetUniforms();

    GLint verticalPassTexelWidthOffsetUniform_ = -1;
    GLint verticalPassTexelHeightOffsetUniform_ = -1;
    GLint horizontalPassTexelWidthOffsetUniform_ = -1;
    GLint horizontalPassTexelHeightOffsetUniform_ = -1;
    GLfloat verticalPassTexelWidthOffset_ = 0;
    GLfloat verticalPassTexelHeightOffset_ = 0;
    GLfloat horizontalPassTexelWidthOffset_ = 0;
    GLfloat horizontalPassTexelHeightOffset_ = 0;
    double verticalTexelSpacing_ = 1.0;
    double horizontalTexelSpacing_ = 1.0;
};

}  // namespace prismel
