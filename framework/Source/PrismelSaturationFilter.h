// An adjustment that moves the colour between its grey (luminance) and itself, and beyond. Neutral at 1.0;
// alpha is kept.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

class PrismelSaturationFilter : public PrismelFilter {
public:
    PrismelSaturationFilter();

    double saturation() const { return saturation_; }
    void setSaturation(double newValue);

private:
    GLint saturationUniform_ = -1;
    double saturation_ = 1.0;
};

}  // namespace prismel
