// A filter that draws from three input textures. It draws once each input has delivered a frame
// since its last draw. The third texture is read at the first input's texture coordinates: it
// takes no rotation of its own.
#pragma once

#include "PrismelTwoInputFilter.h"

namespace prismel {

class PrismelThreeInputFilter : public PrismelTwoInputFilter {
public:
    explicit PrismelThreeInputFilter(const std::string& fragmentShaderString);
    PrismelThreeInputFilter(const std::string& vertexShaderString, const std::string& fragmentShaderString);

    int nextAvailableTextureIndex() override;
    void setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer, int textureIndex) override;
    void setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) override;
    void newFrameReadyAtTime(FrameTime frameTime, int textureIndex) override;

protected:
    bool hasInputsForFrame() const override {
        return PrismelTwoInputFilter::hasInputsForFrame() && thirdInputFramebuffer_;
    }
    void releaseInputs() override;
    void bindFurtherInputs() override;
    void unlockFurtherInputs() override;

private:
    PrismelFramebufferPtr thirdInputFramebuffer_;
    bool thirdInputLocked_ = false;
    bool hasSetSecondTexture_ = false;
    GLint filterInputTextureUniform3_ = 0;
    bool received_[3] = {false, false, false};
    FrameTime firstTime_{};
};

}  // namespace prismel
