// An exposure correction and a lookup in one pass: the colour of input 0 is multiplied by two to the
// power of the exposure, rounded to 8 bits as a framebuffer between the two passes would store it,
// and then looked up in the table on input 1. The output is within 1 level of an exposure filter
// followed by a lookup filter, for one full-size pass and one framebuffer fewer.
#pragma once

#include <atomic>
#include <string>

#include "PrismelLookupFilter.h"

namespace prismel {

extern const std::string kPrismelExposureLookupFragmentShaderString;
// The same with a base table the film table is mixed from (see PrismelLookupFilter).
extern const std::string kPrismelExposureBaseMixLookupFragmentShaderString;

class PrismelExposureLookupFilter : public PrismelLookupFilter {
public:
    explicit PrismelExposureLookupFilter(bool withBaseTable = false);

    double exposure() const { return exposure_; }
    void setExposure(double newValue);

private:
    GLint exposureUniform_ = -1;
    GLint levelStepUniform_ = -1;
    std::atomic<double> exposure_ = 0.0;  // set on any thread, read by the pass on the queue
};

}  // namespace prismel
