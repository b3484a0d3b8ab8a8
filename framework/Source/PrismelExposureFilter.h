// An adjustment that multiplies the colour by two to the power of the exposure. Neutral at 0.0; alpha is
// kept.
#pragma once

#include <atomic>

#include "PrismelFilter.h"

namespace prismel {

class PrismelExposureFilter : public PrismelFilter {
public:
    PrismelExposureFilter();

    double exposure() const { return exposure_; }
    void setExposure(double newValue);

protected:
    bool leavesInputUnchanged() const override { return exposure_ == 0.0; }

private:
    GLint exposureUniform_ = -1;
    std::atomic<double> exposure_ = 0.0;  // set on any thread, read by the pass on the queue
};

}  // namespace prismel
