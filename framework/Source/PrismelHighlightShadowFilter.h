// Lifts shadows and pulls down highlights by reshaping the luminance and scaling the colour to
// match. Neutral at shadows 0 and highlights 1. Black stays black.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

class PrismelHighlightShadowFilter : public PrismelFilter {
public:
    PrismelHighlightShadowFilter();

    double shadows() const { return shadows_; }
    void setShadows(double newValue);
    double highlights() const { return highlights_; }
    void setHighlights(double newValue);

private:
    GLint shadowsUniform_ = -1;
    GLint highlightsUniform_ = -1;
    double shadows_ = 0.0;
    double highlights_ = 1.0;
};

}  // namespace prismel
