// Maps every colour of input 0 through the lookup table on input 1: a square image of 16 x 16
// tiles, tile k (column k % 16, row k / 16) for blue level k = b * 255, red along x and green
// along y inside a tile; alpha is the input's. Blue is an 8-bit level (see the shader), so each
// colour is read from one tile.
//
// A lookup made with a base table reads the same point of both tables and mixes them by the
// strength uniform: base + strength * film alpha * (film - base), the per-entry blend of the two
// tables done per pixel. A new strength is then one uniform, not a new table.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Linux/PrismelPicture.h"
#include "PrismelTwoInputFilter.h"

namespace prismel {

// The lookup's shader, and the one that also reads the base table (the third input texture) and
// mixes the two by the "strength" uniform.
extern const std::string kPrismelLookupFragmentShaderString;
extern const std::string kPrismelBaseMixLookupFragmentShaderString;

class PrismelLookupFilter : public PrismelTwoInputFilter {
public:
    PrismelLookupFilter();
    // A lookup with its own shader (one that reads the same inputs and intensity uniform, and the
    // base table and strength uniform when it is a base-mix shader).
    explicit PrismelLookupFilter(const std::string& fragmentShaderString);

    // Sent to the shader's "intensity" uniform, which the lookup does not use; kept at 1.0.
    double intensity() const { return intensity_; }
    void setIntensity(double newValue);

    // The table the film table is mixed from: uploaded once and bound to every draw, not a graph
    // input, so a still image draws against it without it being sent again. Only for a shader with
    // a base table.
    void setBaseLookupTable(const ardeno::Bitmap& table);
    bool hasBaseLookupTable() const { return basePicture_ != nullptr; }
    // The film table's weight against the base table (1 is the film table alone). Sets the uniform
    // and nothing else; the next frame draws with it.
    double strength() const { return strength_; }
    void setStrength(double newValue);

protected:
    void bindFurtherInputs() override;

private:
    GLint intensityUniform_ = -1;
    GLint strengthUniform_ = -1;
    GLint baseTextureUniform_ = -1;
    double intensity_ = 1.0;
    double strength_ = 1.0;
    PrismelPicturePtr basePicture_;
};

}  // namespace prismel
