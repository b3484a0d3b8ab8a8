// The Mood effect: a soft glow from three Gaussian blurs and two overlay blends of the photo with
// weakened blurred copies of itself.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PrismelGaussianBlurFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "app/FilmCatalogue.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"

namespace ardeno {

using prismel::PrismelPicture;

namespace {

// Capture the next frame of `filter`, process `picture`, read the frame back.
template <typename Filter>
Image readBack(const std::shared_ptr<PrismelPicture>& picture, const std::shared_ptr<Filter>& filter) {
    filter->useNextFrameForImageCapture();
    picture->processImage();
    return filter->imageFromCurrentFramebuffer();
}

// A read-back that brought no image (the engine gave up waiting): the photo goes on without the
// glow rather than the edit being lost.
Image moodFailed(const Image& image) {
    std::fprintf(stderr, "The Mood effect could not be rendered; the photo is kept without it\n");
    return image;
}

}  // namespace

void ViewController::checkMoodRadius(prismel::Size size) {
    radiusPreview_ = 1.05f;
    const int largest = static_cast<int>(std::max(size.width, size.height));
    if (app_.userDefaults().integerForKey(kResizeMoodMaxSizeKey).value_or(0) == 0)
        radiusOriginal_ = 2.1f;
    else if (largest >= 4031)
        radiusOriginal_ = 4.2f;
    else if (largest >= 3087)
        radiusOriginal_ = 2.6f;
    else if (largest >= 2047)
        radiusOriginal_ = 2.1f;
    else if (largest >= 1241)
        radiusOriginal_ = 1.45f;
    else
        radiusOriginal_ = 0.9f;
}

Image ViewController::blend28ratio() const { return imageWithOpacity(leakImage_, 0.28, device_.screenScale()); }

Image ViewController::blend77ratio() const { return imageWithOpacity(leakImage_, 0.55, device_.screenScale()); }

Image ViewController::withImage(const Image& image, prismel::Size size) {
    return scaledImage(image, static_cast<int>(size.width), static_cast<int>(size.height));
}

Image ViewController::applyMoodEffect(const Image& image, float radius) {
    if (image.empty()) return image;
    auto blur = std::make_shared<prismel::PrismelGaussianBlurFilter>();

    // B = blur(r/2)(blur(r)(I))
    auto p1 = std::make_shared<PrismelPicture>(image);
    p1->addTarget(blur);
    blur->setBlurRadiusInPixels(radius);
    const Image a = readBack(p1, blur);
    p1->removeAllTargets();
    p1 = std::make_shared<PrismelPicture>(a);
    blur->setBlurRadiusInPixels(radius * 0.5f);
    p1->addTarget(blur);
    const Image b = readBack(p1, blur);
    p1->removeAllTargets();

    // R1 = overlay(B, 0.28 · blur5.2(B))
    auto p2 = std::make_shared<PrismelPicture>(b);
    blur->setBlurRadiusInPixels(5.2);
    p2->addTarget(blur);
    const Image c = readBack(p2, blur);
    p2->removeAllTargets();
    if (a.empty() || b.empty() || c.empty()) return moodFailed(image);
    leakImage_ = c;
    const Image d = blend28ratio();

    auto o1 = std::make_shared<prismel::PrismelOverlayBlendFilter>();
    filter_ = o1;
    p1 = std::make_shared<PrismelPicture>(b);
    o1->useNextFrameForImageCapture();
    p1->processImage();
    p1->addTarget(o1);
    p2 = std::make_shared<PrismelPicture>(d);
    p2->addTarget(o1);
    const Image r1 = readBack(p2, o1);
    p1->removeAllTargets();
    p2->removeAllTargets();

    // R2 = overlay(R1, 0.55 · blur60(R1))
    p1 = std::make_shared<PrismelPicture>(r1);
    p1->processImage();
    p2 = std::make_shared<PrismelPicture>(r1);
    blur->setBlurRadiusInPixels(60);
    p2->addTarget(blur);
    const Image e = readBack(p2, blur);
    p2->removeAllTargets();
    if (r1.empty() || e.empty()) return moodFailed(image);
    leakImage_ = e;
    const Image f = blend77ratio();

    auto o2 = std::make_shared<prismel::PrismelOverlayBlendFilter>();
    filter_ = o2;
    o2->useNextFrameForImageCapture();
    p1->processImage();
    p1->addTarget(o2);
    p2 = std::make_shared<PrismelPicture>(f);
    p2->addTarget(o2);
    const Image r2 = readBack(p2, o2);

    p1->removeAllTargets();
    p2->removeAllTargets();
    blur->removeAllTargets();
    if (r2.empty()) return moodFailed(image);
    return Image(r2.bitmap(), 1.0, image.imageOrientation());
}

Image ViewController::fullResolutionMood() {
    if (app_.userDefaults().integerForKey(kResizeMoodMaxSizeKey).value_or(0) == 1)
        return applyMoodEffect(frameImageResize_, radiusOriginal_);
    const double w = sizeOriginal_.width, h = sizeOriginal_.height;
    // Each side keeps at least one pixel, however thin the photo.
    const prismel::Size target = w > h ? prismel::Size{2048, std::max(1.0, 2048 * h / w)}
                                       : prismel::Size{std::max(1.0, 2048 * w / h), 2048};
    return applyMoodEffect(withImage(frameImageResize_, target), radiusOriginal_);
}

}  // namespace ardeno
