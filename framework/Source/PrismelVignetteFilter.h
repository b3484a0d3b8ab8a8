// Darkens (or tints) the image towards its edges: past vignetteStart from the centre the colour
// moves smoothly towards vignetteColor, reaching it at vignetteEnd. Distances are in texture units,
// not corrected for the aspect ratio. Alpha is kept.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

class PrismelVignetteFilter : public PrismelFilter {
public:
    PrismelVignetteFilter();

    Point vignetteCenter() const { return vignetteCenter_; }
    void setVignetteCenter(Point newValue);
    GPUVector3 vignetteColor() const { return vignetteColor_; }
    void setVignetteColor(GPUVector3 newValue);
    double vignetteStart() const { return vignetteStart_; }
    void setVignetteStart(double newValue);
    double vignetteEnd() const { return vignetteEnd_; }
    void setVignetteEnd(double newValue);

private:
    GLint vignetteCenterUniform_ = -1;
    GLint vignetteColorUniform_ = -1;
    GLint vignetteStartUniform_ = -1;
    GLint vignetteEndUniform_ = -1;
    Point vignetteCenter_{0.5, 0.5};
    GPUVector3 vignetteColor_{0.0f, 0.0f, 0.0f};
    double vignetteStart_ = 0.3;
    double vignetteEnd_ = 0.75;
};

}  // namespace prismel
