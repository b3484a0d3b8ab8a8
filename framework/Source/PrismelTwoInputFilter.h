// A filter that draws from two input textures. It pairs a frame from each input before drawing:
// two stills draw once both have arrived; a moving frame against a still draws every time.
#pragma once

#include "PrismelFilter.h"

namespace prismel {

extern const char* const kPrismelTwoInputTextureVertexShaderString;

class PrismelTwoInputFilter : public PrismelFilter {
public:
    explicit PrismelTwoInputFilter(const std::string& fragmentShaderString);
    PrismelTwoInputFilter(const std::string& vertexShaderString, const std::string& fragmentShaderString);

    void initializeAttributes() override;
    void disableFirstFrameCheck() { firstFrameCheckDisabled_ = true; }
    void disableSecondFrameCheck() { secondFrameCheckDisabled_ = true; }

    int nextAvailableTextureIndex() override { return hasSetFirstTexture_ ? 1 : 0; }
    void setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer, int textureIndex) override;
    void setInputSize(Size newSize, int textureIndex) override;
    void setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) override;
    void newFrameReadyAtTime(FrameTime frameTime, int textureIndex) override;
    void renderToTextureWithVertices(const GLfloat* vertices, const GLfloat* textureCoordinates) override;
    Size rotatedSize(Size sizeToRotate, int textureIndex);

    PrismelInputRotation inputRotation2() const { return inputRotation2_; }

protected:
    bool hasInputsForFrame() const override { return firstInputFramebuffer_ && secondInputFramebuffer_; }
    void releaseInputs() override;
    void unlockSecondInput();
    // Filters with more inputs bind them for the draw, and let go of them after it.
    virtual void bindFurtherInputs() {}
    virtual void unlockFurtherInputs() {}

    PrismelFramebufferPtr secondInputFramebuffer_;
    bool secondInputLocked_ = false;
    GLint filterSecondTextureCoordinateAttribute_ = 0;
    GLint filterInputTextureUniform2_ = 0;
    PrismelInputRotation inputRotation2_ = noRotation;
    FrameTime firstFrameTime_{};
    FrameTime secondFrameTime_{};
    bool hasSetFirstTexture_ = false;
    bool hasReceivedFirstFrame_ = false;
    bool hasReceivedSecondFrame_ = false;
    bool firstFrameCheckDisabled_ = false;
    bool secondFrameCheckDisabled_ = false;
};

}  // namespace prismel
