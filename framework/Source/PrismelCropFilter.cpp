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
    const auto x0 = static_cast<GLfloat>(cropRegion_.x);
    const auto x1 = static_cast<GLfloat>(cropRegion_.x + cropRegion_.width);
    const auto y0 = static_cast<GLfloat>(cropRegion_.y);
    const auto y1 = static_cast<GLfloat>(cropRegion_.y + cropRegion_.height);
    // The region is given in the rotated frame; each row maps its corners back into the input.
    switch (inputRotation_) {
        case noRotation:
            cropTextureCoordinates_ = {x0, y0, x1, y0, x0, y1, x1, y1};
            break;
        case rotateLeft:
            cropTextureCoordinates_ = {y1, 1 - x1, y1, 1 - x0, y0, 1 - x1, y0, 1 - x0};
            break;
        case rotateRight:
            cropTextureCoordinates_ = {y0, 1 - x0, y0, 1 - x1, y1, 1 - x0, y1, 1 - x1};
            break;
        case flipVertical:
            cropTextureCoordinates_ = {x0, y1, x1, y1, x0, y0, x1, y0};
            break;
        case flipHorizontal:
            cropTextureCoordinates_ = {x1, y0, x0, y0, x1, y1, x0, y1};
            break;
        case rotateRightFlipVertical:
            cropTextureCoordinates_ = {y0, 1 - x1, y0, 1 - x0, y1, 1 - x1, y1, 1 - x0};
            break;
        case rotateRightFlipHorizontal:
            cropTextureCoordinates_ = {y1, 1 - x0, y1, 1 - x1, y0, 1 - x0, y0, 1 - x1};
            break;
        case rotate180:
            cropTextureCoordinates_ = {x1, y1, x0, y1, x1, y0, x0, y0};
            break;
    }
}

void PrismelCropFilter::newFrameReadyAtTime(FrameTime frameTime, int) {
    renderToTextureWithVertices(kImageVertices, cropTextureCoordinates_.data());
    informTargetsAboutNewFrameAtTime(frameTime);
}

}  // namespace prismel
