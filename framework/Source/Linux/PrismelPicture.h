// The still-image source: uploads one bitmap into a texture once, then hands that texture to its
// targets as a frame on every processImage.
#pragma once

#include <filesystem>
#include <functional>
#include <semaphore>
#include <span>

#include "PrismelOutput.h"
#include "platform/Expected.h"
#include "platform/Image.h"

namespace prismel {

class PrismelFilter;

class PrismelPicture : public PrismelOutput {
public:
    // The bitmap alone counts: an image's orientation tag and scale are ignored.
    explicit PrismelPicture(const ardeno::Image& newImageSource, bool smoothlyScaleOutput = false);
    explicit PrismelPicture(const ardeno::Bitmap& newImageSource, bool smoothlyScaleOutput = false);
    ~PrismelPicture() override;

    // Photos from outside: an undecodable or empty file is an error value, never reaching the
    // engine's empty-bitmap stop.
    static ardeno::Expected<std::shared_ptr<PrismelPicture>> fromData(std::span<const std::uint8_t> imageData);
    static ardeno::Expected<std::shared_ptr<PrismelPicture>> fromURL(const std::filesystem::path& url);

    void processImage();
    // False when a pass was still in flight and this request was dropped.
    bool processImageWithCompletionHandler(std::function<void()> completion);
    void processImageUpToFilter(const std::shared_ptr<PrismelFilter>& finalFilterInChain,
                                std::function<void(ardeno::Image)> block);
    Size outputImageSize() const { return pixelSizeOfImage_; }
    bool hasProcessedImage() const { return hasProcessedImage_; }

    using PrismelOutput::addTarget;
    void addTarget(const PrismelInputPtr& newTarget, int textureLocation) override;
    void removeAllTargets() override;

    // The size of the uploaded texture (a power of two per side when smoothly scaling), and whether
    // the bitmap had to be redrawn rather than uploaded as it was.
    Size textureSize() const { return textureSize_; }
    bool wasRedrawn() const { return redrawn_; }

private:
    Size pixelSizeOfImage_;
    Size textureSize_;
    bool hasProcessedImage_ = false;
    bool redrawn_ = false;
    std::counting_semaphore<> imageUpdateSemaphore_{0};
};

using PrismelPicturePtr = std::shared_ptr<PrismelPicture>;

}  // namespace prismel
