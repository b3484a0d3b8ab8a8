// An adjustment that stretches the colours away from mid grey by the contrast factor. Neutral at 1.0; alpha
// is kept.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

class PrismelContrastFilter : public PrismelFilter {
public:
    PrismelContrastFilter();

    double contrast() const { return contrast_; }
    void setContrast(double newValue);

private:
    GLint contrastUniform_ = -1;
    double contrast_ = 1.0;
};

}  // namespace prismel
