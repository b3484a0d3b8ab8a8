// Colour temperature and tint. Tint shifts the colour along the YIQ Q axis; temperature blends
// towards a warm overlay of the colour (and away from it below 5500 K). Neutral at 5500 and 0.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

class PrismelWhiteBalanceFilter : public PrismelFilter {
public:
    PrismelWhiteBalanceFilter();

    double temperature() const { return temperature_; }
    // Sent as (temperature − 5500) × 0.0005.
    void setTemperature(double newValue);
    double tint() const { return tint_; }
    // Sent as tint / 100.
    void setTint(double newValue);

private:
    GLint temperatureUniform_ = -1;
    GLint tintUniform_ = -1;
    double temperature_ = 5500.0;
    double tint_ = 0.0;
};

}  // namespace prismel
