// Lays input 1 over input 0: rgb = mix(base, overlay, overlay alpha × mix); the base's alpha is kept.
#pragma once

#include "PrismelTwoInputFilter.h"

namespace prismel {

class PrismelAlphaBlendFilter : public PrismelTwoInputFilter {
public:
    PrismelAlphaBlendFilter();

    double mix() const { return mix_; }
    void setMix(double newValue);

private:
    GLint mixUniform_ = -1;
    double mix_ = 0.5;
};

}  // namespace prismel
