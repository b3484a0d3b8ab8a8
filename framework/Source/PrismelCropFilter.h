// Cuts a region out of its input. The region is in normalised units of the (rotated) input, so the
// same region crops a thumbnail and the full image alike; the rotation is applied while drawing.
#pragma once

#include <array>

#include "PrismelFilter.h"

namespace prismel {

// A rectangle: origin and size.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

class PrismelCropFilter : public PrismelFilter {
public:
    PrismelCropFilter();
    explicit PrismelCropFilter(Rect newCropRegion);

    Rect cropRegion() const { return cropRegion_; }
    // Every component must lie in 0 to 1 (a programming error otherwise). x + width above 1 is
    // allowed: coordinates past the edge sample the clamped edge.
    void setCropRegion(Rect newValue);
    void calculateCropTextureCoordinates();
    const std::array<GLfloat, 8>& cropTextureCoordinates() const { return cropTextureCoordinates_; }
    Size originallySuppliedInputSize() const { return originallySuppliedInputSize_; }

    void setInputSize(Size newSize, int textureIndex) override;
    void setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) override;
    void newFrameReadyAtTime(FrameTime frameTime, int textureIndex) override;

private:
    Rect cropRegion_{0, 0, 1, 1};
    std::array<GLfloat, 8> cropTextureCoordinates_{0, 0, 1, 0, 0, 1, 1, 1};
    Size originallySuppliedInputSize_;
};

}  // namespace prismel
