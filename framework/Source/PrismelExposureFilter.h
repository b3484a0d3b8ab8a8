// An adjustment that multiplies the colour by two to the power of the exposure. Neutral at 0.0; alpha is
// kept.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

class PrismelExposureFilter : public PrismelFilter {
public:
    PrismelExposureFilter();

    double exposure() const { return exposure_; }
    void setExposure(double newValue);

private:
    GLint exposureUniform_ = -1;
    double exposure_ = 0.0;
};

}  // namespace prismel
