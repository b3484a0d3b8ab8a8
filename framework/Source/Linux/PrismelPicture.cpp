/*
 * Turns a bitmap into a texture during construction and afterwards only passes that texture on.
 * The constructor decides between uploading the bytes as they are and redrawing them, then does
 * the GL work synchronously on the processing queue. Each later pass runs asynchronously on that
 * queue and gives every target the size, the framebuffer and a frame notice, in that order. A
 * semaphore with one permit lets a single pass be in flight, and hasProcessedImage_ decides
 * whether a target added later is served at once.
 */
#include "Linux/PrismelPicture.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "PrismelFramebufferCache.h"
#include "platform/Assert.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"

namespace prismel {

namespace {

constexpr const char* kSourceFile = "framework/Source/Linux/PrismelPicture";

// The GL upload format for a bitmap whose bytes can go to the GPU as they are, or 0 when the
// layout needs a redraw.
GLenum unchangedUploadFormat(const ardeno::BitmapLayout& l) {
    using ardeno::AlphaInfo;
    using ardeno::ByteOrder;
    // The upload reads rows back to back, so padding rules it out: a 100 pixel wide bitmap needs
    // exactly 400 bytes per row, and one with 416 is redrawn.
    if (l.bytesPerRow != static_cast<std::size_t>(l.width) * 4 || l.bitsPerPixel != 32 ||
        l.bitsPerComponent != 8 || l.floatComponents)
        return 0;
    const bool alphaFirst = l.alphaInfo == AlphaInfo::PremultipliedFirst || l.alphaInfo == AlphaInfo::First ||
                            l.alphaInfo == AlphaInfo::NoneSkipFirst;
    const bool alphaLast = l.alphaInfo == AlphaInfo::PremultipliedLast || l.alphaInfo == AlphaInfo::Last ||
                           l.alphaInfo == AlphaInfo::NoneSkipLast;
    // A 32-bit little-endian pixel with alpha in its highest byte lies in memory as B, G, R, A.
    if (l.byteOrder == ByteOrder::Little32 && alphaFirst) return GL_BGRA_EXT;
    // Here alpha is the last byte in memory order, so the bytes read R, G, B, A.
    if ((l.byteOrder == ByteOrder::Default || l.byteOrder == ByteOrder::Big32) && alphaLast) return GL_RGBA;
    if (l.byteOrder == ByteOrder::Little16 || l.byteOrder == ByteOrder::Big16) return GL_BGRA_EXT;
    return 0;
}

// Rounds up and keeps exact powers: 640 gives 1024, 512 stays 512. The side must be positive,
// which the constructor asserts before calling this.
double nextPowerOfTwo(double side) { return std::pow(2.0, std::ceil(std::log2(side))); }

}  // namespace

PrismelPicture::PrismelPicture(const ardeno::Image& newImageSource, bool smoothlyScaleOutput)
    : PrismelPicture(newImageSource.bitmap(), smoothlyScaleOutput) {}

PrismelPicture::PrismelPicture(const ardeno::Bitmap& newImageSource, bool smoothlyScaleOutput) {
    shouldSmoothlyScaleOutput_ = smoothlyScaleOutput;
    // The semaphore starts at 0; this adds the single permit that a pass takes and gives back.
    imageUpdateSemaphore_.release();

    const int widthOfImage = newImageSource.width(), heightOfImage = newImageSource.height();
    ARDENO_ASSERT(widthOfImage > 0 && heightOfImage > 0, kSourceFile,
                  "Passed image must not be empty - it should be at least 1px tall and wide");

    pixelSizeOfImage_ = {static_cast<double>(widthOfImage), static_cast<double>(heightOfImage)};
    const Size scaledImageSizeToFitOnGPU =
        PrismelContext::sizeThatFitsWithinATextureForSize(pixelSizeOfImage_);
    bool shouldRedrawUsingCoreGraphics = false;
    if (!(scaledImageSizeToFitOnGPU == pixelSizeOfImage_)) {
        // Replaces the bitmap's own size for good, so targets and outputImageSize() see the
        // reduced one.
        pixelSizeOfImage_ = scaledImageSizeToFitOnGPU;
        shouldRedrawUsingCoreGraphics = true;
    }
    textureSize_ = pixelSizeOfImage_;
    if (shouldSmoothlyScaleOutput_) {
        // Only the texture grows: a 640x480 picture is stretched over 1024x512 texels, while
        // pixelSizeOfImage_ stays 640x480 and is what targets are told.
        textureSize_ = {nextPowerOfTwo(pixelSizeOfImage_.width), nextPowerOfTwo(pixelSizeOfImage_.height)};
        shouldRedrawUsingCoreGraphics = true;
    }

    GLenum format = GL_BGRA_EXT;
    ardeno::Bitmap upload;
    if (!shouldRedrawUsingCoreGraphics) {
        // A layout GL cannot take directly, or a bitmap without data, falls through to the redraw
        // below.
        format = unchangedUploadFormat(newImageSource.layout());
        if (format != 0 && newImageSource.data())
            upload = newImageSource;
        else
            shouldRedrawUsingCoreGraphics = true;
    }
    if (shouldRedrawUsingCoreGraphics) {
        format = GL_BGRA_EXT;
        upload = ardeno::redrawPremultipliedBGRA(newImageSource, static_cast<int>(textureSize_.width),
                                                 static_cast<int>(textureSize_.height));
    }
    redrawn_ = shouldRedrawUsingCoreGraphics;

    // Synchronous because the block uses locals by reference, and upload must stay alive until
    // glTexImage2D has read it.
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        // A mipmapped texture is fetched, and goes back, under a key of its own: pooled under the
        // default options it would hand its filtering and stale levels to the next plain picture.
        GPUTextureOptions options;
        if (shouldSmoothlyScaleOutput_) options.minFilter = GL_LINEAR_MIPMAP_LINEAR;
        outputFramebuffer_ =
            PrismelContext::sharedFramebufferCache().fetchFramebufferForSize(textureSize_, options, true);
        // The picture keeps this framebuffer for its whole life, across any number of passes; the
        // destructor turns counting on again.
        outputFramebuffer_->disableReferenceCounting();
        glBindTexture(GL_TEXTURE_2D, outputFramebuffer_->texture());
        if (shouldSmoothlyScaleOutput_)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // Rows are width * 4 bytes, a multiple of 4 at any width, so this alignment adds no
        // padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(textureSize_.width),
                     static_cast<GLsizei>(textureSize_.height), 0, format, GL_UNSIGNED_BYTE, upload.data());
        // Must follow the upload, since the smaller levels are computed from level 0.
        if (shouldSmoothlyScaleOutput_) glGenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    });
}

// Counting is switched on before the unlock, so that the unlock counts and gives up the picture's
// hold.
PrismelPicture::~PrismelPicture() {
    if (outputFramebuffer_) {
        outputFramebuffer_->enableReferenceCounting();
        outputFramebuffer_->unlock();
    }
}

ardeno::Expected<std::shared_ptr<PrismelPicture>> PrismelPicture::fromData(
    std::span<const std::uint8_t> imageData) {
    auto image = ardeno::decodeImage(imageData);
    if (!image) return ardeno::makeError(image.error());
    // Checked here because the constructor asserts on an empty bitmap instead of returning an
    // error.
    if (image->empty()) return ardeno::makeError("The image has no pixels");
    return std::make_shared<PrismelPicture>(*image);
}

ardeno::Expected<std::shared_ptr<PrismelPicture>> PrismelPicture::fromURL(const std::filesystem::path& url) {
    auto bytes = ardeno::readFileBytes(url);
    if (!bytes) return ardeno::makeError(bytes.error());
    auto picture = fromData(*bytes);
    // Decoding errors know nothing of the file, so its path is put in front; read errors are
    // passed on unchanged.
    if (!picture) return ardeno::makeError(url.string() + ": " + picture.error());
    return picture;
}

void PrismelPicture::processImage() { processImageWithCompletionHandler(nullptr); }

// Never waits: without the permit it returns at once, and the completion is not called.
bool PrismelPicture::processImageWithCompletionHandler(std::function<void()> completion) {
    hasProcessedImage_ = true;
    if (!imageUpdateSemaphore_.try_acquire()) return false;
    // Keeps the picture alive until the queued pass ends. It requires a picture owned by a
    // shared_ptr; on any other, shared_from_this() throws std::bad_weak_ptr.
    auto self = std::static_pointer_cast<PrismelPicture>(shared_from_this());
    dispatchAsyncOnProcessingQueue([self, completion = std::move(completion)] {
        for (std::size_t i = 0; i < self->targets_.size(); ++i) {
            const auto& currentTarget = self->targets_[i];
            // targets_ and targetTextureIndices_ run in parallel: entry i of both belongs to the
            // same target.
            const int textureIndexOfTarget = self->targetTextureIndices_[i];
            currentTarget->setCurrentlyReceivingMonochromeInput(false);
            currentTarget->setInputSize(self->pixelSizeOfImage_, textureIndexOfTarget);
            currentTarget->setInputFramebuffer(self->outputFramebuffer_, textureIndexOfTarget);
            // Comes last because it announces the frame, so size and framebuffer must be in place.
            // A still has no place on a timeline, hence the indefinite time.
            currentTarget->newFrameReadyAtTime(FrameTime::indefinite(), textureIndexOfTarget);
        }
        // Released before the completion runs, so that the completion can itself start another
        // pass.
        self->imageUpdateSemaphore_.release();
        if (completion) completion();
    });
    return true;
}

void PrismelPicture::processImageUpToFilter(const std::shared_ptr<PrismelFilter>& finalFilterInChain,
                                            std::function<void(ardeno::Image)> block) {
    // Asked for before the pass is queued, so the filter knows to keep its result by the time the
    // completion reads it.
    finalFilterInChain->useNextFrameForImageCapture();
    processImageWithCompletionHandler([finalFilterInChain, block = std::move(block)] {
        block(finalFilterInChain->imageFromCurrentFramebuffer());
    });
}

void PrismelPicture::addTarget(const PrismelInputPtr& newTarget, int textureLocation) {
    PrismelOutput::addTarget(newTarget, textureLocation);
    // After a pass was requested, a new target gets its size and a frame notice right away instead
    // of waiting for the next processImage().
    if (hasProcessedImage_) {
        dispatchSyncOnProcessingQueue([&] {
            newTarget->setInputSize(pixelSizeOfImage_, textureLocation);
            newTarget->newFrameReadyAtTime(FrameTime::indefinite(), textureLocation);
        });
    }
}

void PrismelPicture::removeAllTargets() {
    PrismelOutput::removeAllTargets();
    // Targets added after this wait for the next processImage() again.
    hasProcessedImage_ = false;
}

}  // namespace prismel
