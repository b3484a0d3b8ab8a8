/*
 * Links a frame producer to its targets and turns its result into bitmaps. Two parallel vectors
 * hold the targets and the input slot each one reads, and they are changed together on the
 * processing queue. Readback in this base class yields nothing: the capture methods are stubs that
 * return an empty bitmap or an error, so the image methods give an empty image unless a subclass
 * overrides them. The filtering methods take another path, wrapping the given bitmap in a picture
 * and drawing it through this node with drawAndReadBack.
 */
#include "PrismelOutput.h"

#include <algorithm>
#include <mutex>

#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelReadBack.h"

namespace prismel {

namespace {
// One orientation source serves all outputs, so the lock covers both replacing it and calling it.
std::mutex orientationMutex;
std::function<int()> deviceOrientationSource;
}  // namespace

PrismelOutput::PrismelOutput() = default;

// The qualified name says which version runs: during destruction a subclass's override can no
// longer be reached.
PrismelOutput::~PrismelOutput() { PrismelOutput::removeAllTargets(); }

// The framebuffer comes from the virtual getter, so a subclass can hand out one other than
// outputFramebuffer_. It may be null when nothing has been drawn yet.
void PrismelOutput::setInputFramebufferForTarget(const PrismelInputPtr& target, int inputTextureIndex) {
    target->setInputFramebuffer(framebufferForOutput(), inputTextureIndex);
}

PrismelFramebufferPtr PrismelOutput::framebufferForOutput() { return outputFramebuffer_; }

void PrismelOutput::removeOutputFramebuffer() { outputFramebuffer_.reset(); }

std::vector<PrismelInputPtr> PrismelOutput::targets() const { return targets_; }

void PrismelOutput::addTarget(const PrismelInputPtr& newTarget) {
    const int nextAvailableTextureIndex = newTarget->nextAvailableTextureIndex();
    addTarget(newTarget, nextAvailableTextureIndex);
    // A plain pointer that owns nothing; removeTarget clears it when this target goes.
    if (newTarget->shouldIgnoreUpdatesToThisTarget()) targetToIgnoreForUpdates_ = newTarget.get();
}

void PrismelOutput::addTarget(const PrismelInputPtr& newTarget, int textureLocation) {
    // A target is listed once at most. Adding it again, even at another slot, changes nothing, so
    // one search finds its only slot.
    if (std::find(targets_.begin(), targets_.end(), newTarget) != targets_.end()) return;
    dispatchSyncOnProcessingQueue([&] {
        setInputFramebufferForTarget(newTarget, textureLocation);
        targets_.push_back(newTarget);
        targetTextureIndices_.push_back(textureLocation);
    });
}

void PrismelOutput::removeTarget(const PrismelInputPtr& targetToRemove) {
    auto it = std::find(targets_.begin(), targets_.end(), targetToRemove);
    if (it == targets_.end()) return;
    if (targetToIgnoreForUpdates_ == targetToRemove.get()) targetToIgnoreForUpdates_ = nullptr;
    dispatchSyncOnProcessingQueue([&] {
        // The index is taken before either erase, because erasing from targets_ invalidates the
        // iterator and both vectors need the same position. Removing B from {A, B, C} with slots
        // {0, 1, 0} gives index 1, resets B's slot 1, and leaves {A, C} with {0, 0}.
        const auto index = static_cast<std::size_t>(it - targets_.begin());
        const int textureIndexOfTarget = targetTextureIndices_[index];
        targetToRemove->setInputSize(Size{}, textureIndexOfTarget);
        targetToRemove->setInputRotation(noRotation, textureIndexOfTarget);
        targetTextureIndices_.erase(targetTextureIndices_.begin() + static_cast<std::ptrdiff_t>(index));
        targets_.erase(it);
        targetToRemove->endProcessing();
    });
}

void PrismelOutput::removeAllTargets() {
    if (targets_.empty()) return;
    dispatchSyncOnProcessingQueue([&] {
        // Each slot is reset while both vectors are still whole. Unlike removeTarget, this does
        // not call endProcessing on the targets.
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            targets_[i]->setInputSize(Size{}, targetTextureIndices_[i]);
            targets_[i]->setInputRotation(noRotation, targetTextureIndices_[i]);
        }
        targets_.clear();
        targetTextureIndices_.clear();
    });
}

void PrismelOutput::forceProcessingAtSize(Size) {}
void PrismelOutput::forceProcessingAtSizeRespectingAspectRatio(Size) {}
void PrismelOutput::useNextFrameForImageCapture() {}
ardeno::Bitmap PrismelOutput::newCGImageFromCurrentlyProcessedOutput() { return {}; }

ardeno::Expected<ardeno::Bitmap> PrismelOutput::capturedFrame() {
    return ardeno::makeError("This output keeps no frame to read back");
}

void PrismelOutput::setDeviceOrientationSource(std::function<int()> source) {
    std::lock_guard lock(orientationMutex);
    deviceOrientationSource = std::move(source);
}

ardeno::ImageOrientation PrismelOutput::imageOrientationForDeviceOrientation(int deviceOrientation) {
    // Values outside 2 to 4, the unknown 0 included, count as upright.
    switch (deviceOrientation) {
        case 2:
            return ardeno::ImageOrientation::Down;
        case 3:
            return ardeno::ImageOrientation::Left;
        case 4:
            return ardeno::ImageOrientation::Right;
        default:
            return ardeno::ImageOrientation::Up;
    }
}

ardeno::Image PrismelOutput::imageFromCurrentFramebuffer() {
    int deviceOrientation = 0;
    {
        // The source runs with the lock held, so it must not call setDeviceOrientationSource
        // itself. The inner block releases the lock before the readback starts.
        std::lock_guard lock(orientationMutex);
        if (deviceOrientationSource) deviceOrientation = deviceOrientationSource();
    }
    return imageFromCurrentFramebufferWithOrientation(
        imageOrientationForDeviceOrientation(deviceOrientation));
}

ardeno::Image PrismelOutput::imageFromCurrentFramebufferWithOrientation(
    ardeno::ImageOrientation imageOrientation) {
    ardeno::Bitmap cgImageFromBytes = newCGImageFromCurrentlyProcessedOutput();
    if (cgImageFromBytes.empty()) return {};
    return ardeno::Image(std::move(cgImageFromBytes), 1.0, imageOrientation);
}

ardeno::Bitmap PrismelOutput::newCGImageByFilteringCGImage(const ardeno::Bitmap& imageToFilter) {
    // shared_from_this needs this output to be owned by a shared_ptr already. The reason for a
    // failure is dropped here, and the caller sees just an empty bitmap.
    ardeno::Expected<ardeno::Bitmap> frame =
        drawAndReadBack(shared_from_this(), {std::make_shared<PrismelPicture>(imageToFilter)});
    return frame ? std::move(frame).value() : ardeno::Bitmap();
}

ardeno::Bitmap PrismelOutput::newCGImageByFilteringImage(const ardeno::Image& imageToFilter) {
    return newCGImageByFilteringCGImage(imageToFilter.bitmap());
}

ardeno::Image PrismelOutput::imageByFilteringImage(const ardeno::Image& imageToFilter) {
    ardeno::Bitmap image = newCGImageByFilteringCGImage(imageToFilter.bitmap());
    if (image.empty()) return {};
    // Only the pixels went through the filter, so the scale and orientation tag are put back from
    // the source image.
    return ardeno::Image(std::move(image), imageToFilter.scale(), imageToFilter.imageOrientation());
}

void PrismelOutput::setOutputTextureOptions(const GPUTextureOptions& options) {
    outputTextureOptions_ = options;
    // Without a texture the options are merely stored. With one, its two wrap modes are updated at
    // once, on the queue and with the engine's context current.
    if (outputFramebuffer_ && outputFramebuffer_->texture()) {
        dispatchSyncOnProcessingQueue([&] {
            PrismelContext::useImageProcessingContext();
            glBindTexture(GL_TEXTURE_2D, outputFramebuffer_->texture());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(options.wrapS));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(options.wrapT));
            glBindTexture(GL_TEXTURE_2D, 0);
        });
    }
}

}  // namespace prismel
