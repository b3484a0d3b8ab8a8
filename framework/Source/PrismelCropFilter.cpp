#include "PrismelCropFilter.h"

#include <string>

#include "platform/Assert.h"

namespace prismel {

namespace {
constexpr const char* kSourceFile = "framework/Source/PrismelCropFilter";
constexpr const char* kRegionCondition =
    "newValue.origin.x >= 0 && newValue.origin.x <= 1 && newValue.origin.y >= 0 && newValue.origin.y <= 1 && "
    "newValue.size.width >= 0 && newValue.size.width <= 1 && newValue.size.height >= 0 && "
    "newValue.size.height <= 1";

bool inUnitRange(double v) { return v >= 0 && v <= 1; }
}  // namespace

PrismelCropFilter::PrismelCropFilter() : PrismelCropFilter(Rect{0, 0, 1, 1}) {}

PrismelCropFilter::PrismelCropFilter(Rect newCropRegion) : PrismelFilter() { setCropRegion(newCropRegion); }

void PrismelCropFilter::setCropRegion(Rect newValue) {
    // Written so that NaN components fail the check too.
    ARDENO_ASSERT(inUnitRange(newValue.x) && inUnitRange(newValue.y) && inUnitRange(newValue.width) &&
                      inUnitRange(newValue.height),
                  kSourceFile, std::string("Invalid parameter not satisfying: ") + kRegionCondition);
    cropRegion_ = newValue;
    calculateCropTextureCoordinates();
}

void PrismelCropFilter::setInputSize(Size newSize, int textureIndex) {
    if (preventRendering_) return;
    const Size rotatedSize = PrismelFilter::rotatedSize(newSize, textureIndex);
    originallySuppliedInputSize_ = rotatedSize;
    inputTextureSize_ = {rotatedSize.width * cropRegion_.width, rotatedSize.height * cropRegion_.height};
}

void PrismelCropFilter::setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) {
    PrismelFilter::setInputRotation(newInputRotation, textureIndex);
    calculateCropTextureCoordinates();
}

void PrismelCropFilter::calculateCropTextureCoordinates() {
    const int mode = static_cast<int>(inputRotation_);
    if (mode < 0 || mode > 7) return;  // an unknown rotation leaves the coordinates as they were
    // The region is given in the turned image; each corner of the strip, in the strip's vertex
    // order, is taken back into the input by the same turn that draws the full image, so every
    // mode crops the same part of the photo.
    const double x0 = cropRegion_.x, x1 = cropRegion_.x + cropRegion_.width;
    const double y0 = cropRegion_.y, y1 = cropRegion_.y + cropRegion_.height;
    const Point corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (int i = 0; i < 4; ++i) {
        const Point p = rotatedPoint(corners[i], inputRotation_);
        cropTextureCoordinates_[static_cast<std::size_t>(2 * i)] = static_cast<GLfloat>(p.x);
        cropTextureCoordinates_[static_cast<std::size_t>(2 * i + 1)] = static_cast<GLfloat>(p.y);
    }
}

void PrismelCropFilter::newFrameReadyAtTime(FrameTime frameTime, int) {
    if (!hasInputsForFrame()) {
        releaseInputs();
        return;
    }
    renderToTextureWithVertices(kImageVertices, cropTextureCoordinates_.data());
    informTargetsAboutNewFrameAtTime(frameTime);
}

}  // namespace prismel
