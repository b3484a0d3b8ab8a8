// A small chain of filters that behaves as one filter: input goes to the initial filters, output
// and readback come from the terminal filter.
#pragma once

#include <vector>

#include "PrismelFilter.h"

namespace prismel {

// The group does not link its members: its user adds them, chains them with addTarget and then
// names the initial and terminal filters. filters_ accepts any output, so a group can be a member
// of another group, but the initial and terminal roles need a PrismelFilter.
class PrismelFilterGroup : public PrismelOutput, public PrismelInput {
public:
    PrismelFilterGroup() = default;

    // Adding a filter neither feeds it input nor makes it the output; those roles are set
    // separately below.
    void addFilter(const PrismelOutputPtr& newFilter) { filters_.push_back(newFilter); }
    // Throws std::out_of_range when the index is not below filterCount().
    PrismelOutputPtr filterAtIndex(std::size_t filterIndex) const { return filters_.at(filterIndex); }
    std::size_t filterCount() const { return filters_.size(); }

    // Replaces the whole list rather than adding to it.
    void setInitialFilters(std::vector<PrismelFilterPtr> filters) { initialFilters_ = std::move(filters); }
    const std::vector<PrismelFilterPtr>& initialFilters() const { return initialFilters_; }
    // Targets added earlier stay on the previous terminal filter, since addTarget stored them
    // there.
    void setTerminalFilter(PrismelFilterPtr filter) { terminalFilter_ = std::move(filter); }
    const PrismelFilterPtr& terminalFilter() const { return terminalFilter_; }
    void setInputFilterToIgnoreForUpdates(PrismelInput* filter) { inputFilterToIgnoreForUpdates_ = filter; }

    // Output side, forwarded to the terminal filter.
    using PrismelOutput::addTarget;
    // The using declaration above keeps the base overloads visible, which this override would
    // otherwise hide.
    void addTarget(const PrismelInputPtr& newTarget, int textureLocation) override;
    void removeTarget(const PrismelInputPtr& targetToRemove) override;
    void removeAllTargets() override;
    std::vector<PrismelInputPtr> targets() const;
    void setTargetToIgnoreForUpdates(PrismelInput* targetToIgnoreForUpdates);
    void setFrameProcessingCompletionBlock(FrameProcessingCompletionBlock block);
    void useNextFrameForImageCapture() override;
    ardeno::Bitmap newCGImageFromCurrentlyProcessedOutput() override;
    ardeno::Expected<ardeno::Bitmap> capturedFrame() override;
    PrismelFramebufferPtr framebufferForOutput() override;

    // Forwarded to every member.
    void forceProcessingAtSize(Size frameSize) override;
    void forceProcessingAtSizeRespectingAspectRatio(Size frameSize) override;

    // Input side, forwarded to the initial filters.
    void newFrameReadyAtTime(FrameTime frameTime, int textureIndex) override;
    void setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer, int textureIndex) override;
    // The group offers slot 0, but an index passed to the input setters is forwarded unchanged.
    int nextAvailableTextureIndex() override { return 0; }
    void setInputSize(Size newSize, int textureIndex) override;
    void setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) override;
    Size maximumOutputSize() override { return {}; }
    void endProcessing() override;
    // This and enabled() report the group's own flags, not those of its members.
    bool shouldIgnoreUpdatesToThisTarget() const override { return shouldIgnoreUpdatesToThisTarget_; }
    bool enabled() const override { return enabled_; }
    bool wantsMonochromeInput() override;
    void setCurrentlyReceivingMonochromeInput(bool newValue) override;

    bool isEndProcessing() const { return isEndProcessing_; }

protected:
    std::vector<PrismelOutputPtr> filters_;
    std::vector<PrismelFilterPtr> initialFilters_;
    PrismelFilterPtr terminalFilter_;
    // Not owned, and used just for comparing addresses; null means no filter is skipped.
    PrismelInput* inputFilterToIgnoreForUpdates_ = nullptr;
    // Set by the first endProcessing call and not cleared afterwards in this class.
    bool isEndProcessing_ = false;
};

using PrismelFilterGroupPtr = std::shared_ptr<PrismelFilterGroup>;

}  // namespace prismel
