// Maps every colour of input 0 through the lookup table on input 1: a square image of 16 x 16
// tiles, tile k (column k % 16, row k / 16) for blue level k = b * 255, red along x and green
// along y inside a tile; alpha is the input's. Blue is an 8-bit level (see the shader), so each
// colour is read from one tile.
#pragma once

#include <string>
#include <string_view>

#include "PrismelTwoInputFilter.h"

namespace prismel {

// The lookup's shader, with GLSL that changes `textureColor` before the table is read
// (`adjustment`) and the uniforms that needs (`declarations`).
std::string lookupFragmentShaderString(std::string_view declarations = {}, std::string_view adjustment = {});
extern const std::string kPrismelLookupFragmentShaderString;

class PrismelLookupFilter : public PrismelTwoInputFilter {
public:
    PrismelLookupFilter();
    // A lookup with its own shader (one that reads the same inputs and intensity uniform).
    explicit PrismelLookupFilter(const std::string& fragmentShaderString);

    // Sent to the shader's "intensity" uniform, which the lookup does not use; kept at 1.0.
    double intensity() const { return intensity_; }
    void setIntensity(double newValue);

private:
    GLint intensityUniform_ = -1;
    double intensity_ = 1.0;
};

}  // namespace prismel
