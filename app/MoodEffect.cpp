#include "app/MoodEffect.h"

#include <algorithm>

#include "Linux/PrismelPicture.h"
#include "PrismelGaussianBlurFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "platform/Drawing.h"

namespace ardeno {

using prismel::PrismelPicture;

namespace {

// The image through one blur, read back.
Image blurred(const std::shared_ptr<prismel::PrismelGaussianBlurFilter>& blur, const Image& image,
              float radius) {
    auto picture = std::make_shared<PrismelPicture>(image);
    blur->setBlurRadiusInPixels(radius);
    picture->addTarget(blur);
    blur->useNextFrameForImageCapture();
    picture->processImage();
    Image result = blur->imageFromCurrentFramebuffer();
    picture->removeAllTargets();
    return result;
}

// overlay(base, glow): the base reaches the blend first, as its first input.
Image overlaid(const Image& base, const Image& glow) {
    auto blend = std::make_shared<prismel::PrismelOverlayBlendFilter>();
    auto basePicture = std::make_shared<PrismelPicture>(base);
    blend->useNextFrameForImageCapture();
    basePicture->processImage();
    basePicture->addTarget(blend);
    auto glowPicture = std::make_shared<PrismelPicture>(glow);
    glowPicture->addTarget(blend);
    blend->useNextFrameForImageCapture();
    glowPicture->processImage();
    Image result = blend->imageFromCurrentFramebuffer();
    basePicture->removeAllTargets();
    glowPicture->removeAllTargets();
    return result;
}

Error moodFailed() { return makeError("The Mood effect could not be applied"); }

}  // namespace

float moodRadiusForSize(prismel::Size size, int resizeMoodMaxSize) {
    if (resizeMoodMaxSize == 0) return kMoodScaledRadius;
    const int largest = static_cast<int>(std::max(size.width, size.height));
    if (largest >= 4031) return kMoodRadius4032;
    if (largest >= 3087) return kMoodRadius3088;
    if (largest >= 2047) return kMoodRadius2048;
    if (largest >= 1241) return kMoodRadius1241;
    return kMoodRadiusSmall;
}

Image moodGlowCopy(const Image& image, double opacity) { return imageWithOpacity(image, opacity, 1.0); }

prismel::Size moodWorkingSize(prismel::Size photo, int resizeMoodMaxSize) {
    if (resizeMoodMaxSize == 1) return photo;
    const double w = photo.width, h = photo.height, side = kMoodScaledLongSide;
    // Each side keeps at least one pixel, however thin the photo.
    return w > h ? prismel::Size{side, std::max(1.0, side * h / w)}
                 : prismel::Size{std::max(1.0, side * w / h), side};
}

Expected<Image> moodEffect(const Image& image, float radius) {
    if (image.empty()) return makeError("The Mood effect has no photo to work on");
    auto blur = std::make_shared<prismel::PrismelGaussianBlurFilter>();
    const Image a = blurred(blur, image, radius);
    if (a.empty()) return moodFailed();
    const Image b = blurred(blur, a, radius * 0.5f);
    if (b.empty()) return moodFailed();

    const Image soft = blurred(blur, b, kMoodSoftGlowRadius);
    if (soft.empty()) return moodFailed();
    const Image r1 = overlaid(b, moodGlowCopy(soft, kMoodSoftGlowOpacity));
    if (r1.empty()) return moodFailed();

    const Image wide = blurred(blur, r1, kMoodWideGlowRadius);
    if (wide.empty()) return moodFailed();
    const Image r2 = overlaid(r1, moodGlowCopy(wide, kMoodWideGlowOpacity));
    if (r2.empty()) return moodFailed();
    return Image(r2.bitmap(), 1.0, image.imageOrientation());
}

}  // namespace ardeno
