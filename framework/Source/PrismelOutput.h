// A node that produces frames: keeps its ordered targets, the framebuffer with its latest result,
// and offers readback of that result as an image.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "PrismelFramebuffer.h"
#include "PrismelInput.h"
#include "PrismelTypes.h"
#include "platform/Expected.h"
#include "platform/Image.h"

namespace prismel {

class PrismelOutput : public std::enable_shared_from_this<PrismelOutput> {
public:
    PrismelOutput();
    virtual ~PrismelOutput();
    PrismelOutput(const PrismelOutput&) = delete;
    PrismelOutput& operator=(const PrismelOutput&) = delete;

    void setInputFramebufferForTarget(const PrismelInputPtr& target, int inputTextureIndex);
    virtual PrismelFramebufferPtr framebufferForOutput();
    virtual void removeOutputFramebuffer();

    std::vector<PrismelInputPtr> targets() const;
    virtual void addTarget(const PrismelInputPtr& newTarget);
    virtual void addTarget(const PrismelInputPtr& newTarget, int textureLocation);
    virtual void removeTarget(const PrismelInputPtr& targetToRemove);
    virtual void removeAllTargets();

    virtual void forceProcessingAtSize(Size frameSize);
    virtual void forceProcessingAtSizeRespectingAspectRatio(Size frameSize);

    // Readback. An empty bitmap or image stands for "no image".
    virtual void useNextFrameForImageCapture();
    virtual ardeno::Bitmap newCGImageFromCurrentlyProcessedOutput();
    // The same readback, saying why there is no image: no frame was drawn for the capture, or
    // the frame did not finish within the wait limit.
    virtual ardeno::Expected<ardeno::Bitmap> capturedFrame();
    ardeno::Image imageFromCurrentFramebuffer();
    ardeno::Image imageFromCurrentFramebufferWithOrientation(ardeno::ImageOrientation imageOrientation);
    ardeno::Bitmap newCGImageByFilteringCGImage(const ardeno::Bitmap& imageToFilter);
    ardeno::Bitmap newCGImageByFilteringImage(const ardeno::Image& imageToFilter);
    ardeno::Image imageByFilteringImage(const ardeno::Image& imageToFilter);

    bool shouldSmoothlyScaleOutput() const { return shouldSmoothlyScaleOutput_; }
    void setShouldSmoothlyScaleOutput(bool v) { shouldSmoothlyScaleOutput_ = v; }
    bool shouldIgnoreUpdatesToThisTarget() const { return shouldIgnoreUpdatesToThisTarget_; }
    void setShouldIgnoreUpdatesToThisTarget(bool v) { shouldIgnoreUpdatesToThisTarget_ = v; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }
    PrismelInput* targetToIgnoreForUpdates() const { return targetToIgnoreForUpdates_; }
    void setTargetToIgnoreForUpdates(PrismelInput* t) { targetToIgnoreForUpdates_ = t; }
    using FrameProcessingCompletionBlock = std::function<void(PrismelOutput*, FrameTime)>;
    void setFrameProcessingCompletionBlock(FrameProcessingCompletionBlock b) {
        frameProcessingCompletionBlock_ = std::move(b);
    }
    const GPUTextureOptions& outputTextureOptions() const { return outputTextureOptions_; }
    void setOutputTextureOptions(const GPUTextureOptions& options);

    // The device orientation (platform numbering: 2 upside down, 3 landscape left, 4 landscape right)
    // that readback tags its images with. Unknown (0) unless a sensor source is installed.
    static void setDeviceOrientationSource(std::function<int()> source);
    static ardeno::ImageOrientation imageOrientationForDeviceOrientation(int deviceOrientation);

protected:
    PrismelFramebufferPtr outputFramebuffer_;
    std::vector<PrismelInputPtr> targets_;
    std::vector<int> targetTextureIndices_;
    Size inputTextureSize_;
    Size forcedMaximumSize_;
    bool overrideInputSize_ = false;
    bool usingNextFrameForImageCapture_ = false;
    bool shouldSmoothlyScaleOutput_ = false;
    bool shouldIgnoreUpdatesToThisTarget_ = false;
    bool enabled_ = true;
    PrismelInput* targetToIgnoreForUpdates_ = nullptr;
    FrameProcessingCompletionBlock frameProcessingCompletionBlock_;
    GPUTextureOptions outputTextureOptions_;
};

// The same object as a target: a filter or a group is both an output and an input, and chains are
// linked by adding the next one as a target of the last.
inline PrismelInputPtr asInput(const std::shared_ptr<PrismelOutput>& output) {
    return std::dynamic_pointer_cast<PrismelInput>(output);
}

using PrismelOutputPtr = std::shared_ptr<PrismelOutput>;

}  // namespace prismel
