/*
 * Forwards calls made on a group to the filters inside it. Output calls go to the terminal filter,
 * so targets attached to the group are stored there and not in the group itself. Input calls fan
 * out to the initial filters, and a frame then travels on through the targets linked between the
 * members. Without a terminal filter, adding or removing targets does nothing, so it has to be set
 * before targets are attached.
 */
#include "PrismelFilterGroup.h"

namespace prismel {

void PrismelFilterGroup::addTarget(const PrismelInputPtr& newTarget, int textureLocation) {
    if (terminalFilter_) terminalFilter_->addTarget(newTarget, textureLocation);
}

void PrismelFilterGroup::removeTarget(const PrismelInputPtr& targetToRemove) {
    if (terminalFilter_) terminalFilter_->removeTarget(targetToRemove);
}

void PrismelFilterGroup::removeAllTargets() {
    if (terminalFilter_) terminalFilter_->removeAllTargets();
}

std::vector<PrismelInputPtr> PrismelFilterGroup::targets() const {
    return terminalFilter_ ? terminalFilter_->targets() : std::vector<PrismelInputPtr>{};
}

void PrismelFilterGroup::setTargetToIgnoreForUpdates(PrismelInput* targetToIgnoreForUpdates) {
    if (terminalFilter_) terminalFilter_->setTargetToIgnoreForUpdates(targetToIgnoreForUpdates);
}

void PrismelFilterGroup::setFrameProcessingCompletionBlock(FrameProcessingCompletionBlock block) {
    if (terminalFilter_) terminalFilter_->setFrameProcessingCompletionBlock(std::move(block));
}

void PrismelFilterGroup::useNextFrameForImageCapture() {
    if (terminalFilter_) terminalFilter_->useNextFrameForImageCapture();
}

ardeno::Bitmap PrismelFilterGroup::newCGImageFromCurrentlyProcessedOutput() {
    return terminalFilter_ ? terminalFilter_->newCGImageFromCurrentlyProcessedOutput() : ardeno::Bitmap{};
}

// With no terminal filter the base class supplies the result, because the return type carries
// either a bitmap or an error.
ardeno::Expected<ardeno::Bitmap> PrismelFilterGroup::capturedFrame() {
    if (!terminalFilter_) return PrismelOutput::capturedFrame();
    return terminalFilter_->capturedFrame();
}

PrismelFramebufferPtr PrismelFilterGroup::framebufferForOutput() {
    return terminalFilter_ ? terminalFilter_->framebufferForOutput() : nullptr;
}

// Walks filters_, so a filter needs addFilter as well as its role as initial or terminal filter to
// receive the forced size.
void PrismelFilterGroup::forceProcessingAtSize(Size frameSize) {
    for (const auto& filter : filters_) filter->forceProcessingAtSize(frameSize);
}

void PrismelFilterGroup::forceProcessingAtSizeRespectingAspectRatio(Size frameSize) {
    for (const auto& filter : filters_) filter->forceProcessingAtSizeRespectingAspectRatio(frameSize);
}

// The ignored filter misses just this frame signal; the framebuffer, size and rotation setters
// below still reach it.
void PrismelFilterGroup::newFrameReadyAtTime(FrameTime frameTime, int textureIndex) {
    for (const auto& filter : initialFilters_)
        if (filter.get() != inputFilterToIgnoreForUpdates_)
            filter->newFrameReadyAtTime(frameTime, textureIndex);
}

void PrismelFilterGroup::setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer,
                                             int textureIndex) {
    for (const auto& filter : initialFilters_) filter->setInputFramebuffer(newInputFramebuffer, textureIndex);
}

void PrismelFilterGroup::setInputSize(Size newSize, int textureIndex) {
    for (const auto& filter : initialFilters_) filter->setInputSize(newSize, textureIndex);
}

void PrismelFilterGroup::setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) {
    for (const auto& filter : initialFilters_) filter->setInputRotation(newInputRotation, textureIndex);
}

// The flag is set before the call is passed on, so a repeated call, even one that comes back
// through a loop of targets, stops here.
void PrismelFilterGroup::endProcessing() {
    if (isEndProcessing_) return;
    isEndProcessing_ = true;
    for (const auto& filter : initialFilters_) filter->endProcessing();
}

// The initial filters share one input framebuffer, so a single refusal decides: answers of true,
// true and false give false. The empty check is needed because the loop would otherwise fall
// through to true.
bool PrismelFilterGroup::wantsMonochromeInput() {
    if (initialFilters_.empty()) return false;
    for (const auto& filter : initialFilters_)
        if (!filter->wantsMonochromeInput()) return false;
    return true;
}

void PrismelFilterGroup::setCurrentlyReceivingMonochromeInput(bool newValue) {
    for (const auto& filter : initialFilters_) filter->setCurrentlyReceivingMonochromeInput(newValue);
}

}  // namespace prismel
