// Sharpens by subtracting the four direct neighbours: rgb = centre × (1 + 4s) − s × (left + right
// + top + bottom). Neutral at sharpness 0. The neighbour steps follow the input size.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

class PrismelSharpenFilter : public PrismelFilter {
public:
    PrismelSharpenFilter();

    double sharpness() const { return sharpness_; }
    void setSharpness(double newValue);

    void setupFilterForSize(Size filterFrameSize) override;
    void setUniformsForProgramAtIndex(GLuint programIndex) override;

private:
    GLint sharpnessUniform_ = -1;
    GLint imageWidthFactorUniform_ = -1;
    GLint imageHeightFactorUniform_ = -1;
    double sharpness_ = 0.0;
    GLfloat imageWidthFactor_ = 0.0f;
    GLfloat imageHeightFactor_ = 0.0f;
};

}  // namespace prismel
