// An adjustment that adds the brightness to every colour channel. Neutral at 0.0; alpha is kept.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

class PrismelBrightnessFilter : public PrismelFilter {
public:
    PrismelBrightnessFilter();

    double brightness() const { return brightness_; }
    void setBrightness(double newValue);

private:
    GLint brightnessUniform_ = -1;
    double brightness_ = 0.0;
};

}  // namespace prismel
