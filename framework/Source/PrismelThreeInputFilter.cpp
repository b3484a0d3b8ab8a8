/*
 * Adds a third texture to the two-input filter and draws once all three inputs have delivered a
 * frame. Indices 0 and 1 are passed on to the base class, while index 2 is held, locked, bound and
 * released here. The received_ flags collect arrivals in whatever order they come and are cleared
 * before each draw.
 */
#include "PrismelThreeInputFilter.h"

#include "PrismelContext.h"

namespace prismel {

PrismelThreeInputFilter::PrismelThreeInputFilter(const std::string& fragmentShaderString)
    : PrismelThreeInputFilter(kPrismelTwoInputTextureVertexShaderString, fragmentShaderString) {}

PrismelThreeInputFilter::PrismelThreeInputFilter(const std::string& vertexShaderString,
                                                 const std::string& fragmentShaderString)
    : PrismelTwoInputFilter(vertexShaderString, fragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        filterInputTextureUniform3_ = filterProgram_->uniformIndex("inputImageTexture3");
    });
}

int PrismelThreeInputFilter::nextAvailableTextureIndex() {
    if (!hasSetFirstTexture_) return 0;
    // Index 2 remains the answer after the third input is connected.
    return hasSetSecondTexture_ ? 2 : 1;
}

void PrismelThreeInputFilter::setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer,
                                                  int textureIndex) {
    if (textureIndex < 2) {
        PrismelTwoInputFilter::setInputFramebuffer(newInputFramebuffer, textureIndex);
        if (textureIndex == 1) hasSetSecondTexture_ = true;
        return;
    }
    thirdInputFramebuffer_ = newInputFramebuffer;
    // An empty framebuffer is not locked; the outcome is remembered for unlockInput.
    thirdInputLocked_ = thirdInputFramebuffer_ && thirdInputFramebuffer_->lock();
}

void PrismelThreeInputFilter::setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) {
    if (textureIndex < 2) PrismelTwoInputFilter::setInputRotation(newInputRotation, textureIndex);
}

void PrismelThreeInputFilter::newFrameReadyAtTime(FrameTime frameTime, int textureIndex) {
    if (textureIndex < 0 || textureIndex > 2) return;
    // The drawn frame carries the time of input 0 whatever the order: if frames arrive on 2, 0 and
    // 1, the last one triggers the draw with the time stored at the second.
    if (textureIndex == 0) firstTime_ = frameTime;
    received_[textureIndex] = true;
    if (!(received_[0] && received_[1] && received_[2])) return;
    received_[0] = received_[1] = received_[2] = false;
    // Calls PrismelFilter directly, since the waiting for inputs has been done here.
    PrismelFilter::newFrameReadyAtTime(firstTime_, 0);
}

void PrismelThreeInputFilter::bindFurtherInputs() {
    bindInput(thirdInputFramebuffer_, GL_TEXTURE4, filterInputTextureUniform3_);
}

void PrismelThreeInputFilter::unlockFurtherInputs() {
    unlockInput(thirdInputFramebuffer_, thirdInputLocked_);
}

void PrismelThreeInputFilter::releaseInputs() {
    PrismelTwoInputFilter::releaseInputs();
    // Unlocking needs the framebuffer, so it comes before the reset.
    unlockFurtherInputs();
    thirdInputFramebuffer_.reset();
}

}  // namespace prismel
