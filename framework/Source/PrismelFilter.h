// The base filter: draws its input texture through one shader program into a pooled framebuffer
// and passes that framebuffer on to its targets.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <semaphore>
#include <string>

#include "GLProgram.h"
#include "PrismelInput.h"
#include "PrismelOutput.h"

namespace prismel {

extern const char* const kPrismelVertexShaderString;
extern const char* const kPrismelPassthroughFragmentShaderString;

class PrismelFilter : public PrismelOutput, public PrismelInput {
public:
    PrismelFilter(const std::string& vertexShaderString, const std::string& fragmentShaderString);
    explicit PrismelFilter(const std::string& fragmentShaderString);
    PrismelFilter();
    // A fragment shader read from the resource "name.fsh".
    static std::shared_ptr<PrismelFilter> fromFragmentShaderFile(const std::string& fragmentShaderFilename);
    ~PrismelFilter() override;

    // PrismelInput
    void newFrameReadyAtTime(FrameTime frameTime, int textureIndex) override;
    void setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer, int textureIndex) override;
    int nextAvailableTextureIndex() override { return 0; }
    void setInputSize(Size newSize, int textureIndex) override;
    void setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) override;
    Size maximumOutputSize() override { return {}; }
    void endProcessing() override;
    bool shouldIgnoreUpdatesToThisTarget() const override { return shouldIgnoreUpdatesToThisTarget_; }
    bool enabled() const override { return enabled_; }
    bool wantsMonochromeInput() override { return false; }
    void setCurrentlyReceivingMonochromeInput(bool newValue) override {
        currentlyReceivingMonochromeInput_ = newValue;
    }

    // Rendering
    virtual void initializeAttributes();
    virtual void setupFilterForSize(Size filterFrameSize);
    virtual Size sizeOfFBO();
    virtual Size outputFrameSize() { return inputTextureSize_; }
    static const GLfloat* textureCoordinatesForRotation(PrismelInputRotation rotationMode);
    virtual void renderToTextureWithVertices(const GLfloat* vertices, const GLfloat* textureCoordinates);
    virtual void informTargetsAboutNewFrameAtTime(FrameTime frameTime);
    Size rotatedSize(Size sizeToRotate, int textureIndex);
    static Point rotatedPoint(Point pointToRotate, PrismelInputRotation rotation);
    void setBackgroundColorRed(GLfloat redComponent, GLfloat greenComponent, GLfloat blueComponent,
                               GLfloat alphaComponent);

    // Uniform setters by location; the value is applied on the processing queue and re-applied
    // before every draw, so filters that share one program each draw with their own values.
    void setFloat(GLfloat floatValue, GLint uniform, GLProgram* shaderProgram);
    void setInteger(GLint intValue, GLint uniform, GLProgram* shaderProgram);
    void setPoint(Point pointValue, GLint uniform, GLProgram* shaderProgram);
    void setSize(Size sizeValue, GLint uniform, GLProgram* shaderProgram);
    void setVec3(GPUVector3 vectorValue, GLint uniform, GLProgram* shaderProgram);
    void setVec4(GPUVector4 vectorValue, GLint uniform, GLProgram* shaderProgram);
    void setMatrix3f(GPUMatrix3x3 matrix, GLint uniform, GLProgram* shaderProgram);
    void setMatrix4f(GPUMatrix4x4 matrix, GLint uniform, GLProgram* shaderProgram);
    void setFloatArray(const GLfloat* array, GLsizei count, GLint uniform, GLProgram* shaderProgram);
    // Uniform setters by name on filterProgram.
    void setFloat(GLfloat newFloat, const std::string& uniformName);
    void setInteger(GLint newInteger, const std::string& uniformName);
    void setSize(Size newSize, const std::string& uniformName);
    void setPoint(Point newPoint, const std::string& uniformName);
    void setFloatVec3(GPUVector3 newVec3, const std::string& uniformName);
    void setFloatVec4(GPUVector4 newVec4, const std::string& uniformName);
    void setFloatArray(const GLfloat* array, GLsizei count, const std::string& uniformName);

    // Runs work for this filter on the processing queue: queued while the filter is shared, and
    // skipped if the filter is gone by then (the queue may have dropped its last reference); run
    // at once, waiting, while it is not yet shared (its constructor).
    void runOnQueueWhileAlive(std::function<void(PrismelFilter&)> work);

    virtual void setAndExecuteUniformStateCallbackAtIndex(GLint uniform, GLProgram* shaderProgram,
                                                          std::function<void()> uniformStateBlock);
    virtual void setUniformsForProgramAtIndex(GLuint programIndex);

    // Capture
    void useNextFrameForImageCapture() override;
    ardeno::Bitmap newCGImageFromCurrentlyProcessedOutput() override;
    ardeno::Expected<ardeno::Bitmap> capturedFrame() override;
    void forceProcessingAtSize(Size frameSize) override;
    void forceProcessingAtSizeRespectingAspectRatio(Size frameSize) override;

    bool preventRendering() const { return preventRendering_; }
    void setPreventRendering(bool v) { preventRendering_ = v; }
    bool currentlyReceivingMonochromeInput() const { return currentlyReceivingMonochromeInput_; }
    PrismelInputRotation inputRotation() const { return inputRotation_; }
    Size inputTextureSize() const { return inputTextureSize_; }
    GLProgram* filterProgram() const { return filterProgram_; }
    bool isEndProcessing() const { return isEndProcessing_; }

    // A readback waits this long for its frame. If the frame is then still queued or drawing (a
    // software GPU can spend longer on one large pass), it keeps waiting, up to the wait limit,
    // and then gives up with an error rather than hang its caller.
    static constexpr int kCaptureWaitSeconds = 3;
    static constexpr std::chrono::seconds kDefaultCaptureWaitLimit{60};
    static std::chrono::milliseconds captureWaitLimit();
    // For tests of the limit; a zero or negative limit restores the default.
    static void setCaptureWaitLimit(std::chrono::milliseconds limit);

protected:
    // For subclasses that bind more attributes: constructs without a program; the subclass then
    // calls initializeProgram from its own constructor, where its initializeAttributes override
    // is the one that runs.
    struct DeferProgram {};
    explicit PrismelFilter(DeferProgram);
    void initializeProgram(const std::string& vertexShaderString, const std::string& fragmentShaderString);

    void setUniformByName(const std::string& uniformName, std::function<void(PrismelFilter&, GLint)> setter);

    // A draw needs every input it reads; without them there is no frame to draw or pass on.
    virtual bool hasInputsForFrame() const { return firstInputFramebuffer_ != nullptr; }
    // Whether this filter's pass would reproduce its input exactly at its current settings (an
    // adjustment at its neutral value). Such a pass is skipped: the input framebuffer is handed on
    // as the output, which saves a full-size pass and its framebuffer.
    virtual bool leavesInputUnchanged() const { return false; }
    bool canHandOnInput();
    // Lets go of the inputs without drawing.
    virtual void releaseInputs();
    // Gives back the input's lock if this filter took one; a picture's texture is held without.
    void unlockFirstInput();
    // Gives back an input's lock if this filter holds one, and notes that it no longer does.
    static void unlockInput(const PrismelFramebufferPtr& input, bool& locked);
    // The steps every render pass shares: program, pooled output framebuffer (locked once more for
    // a capture), uniforms, clear; then an input bound to a texture unit, and the strip drawn with
    // the position and first texture coordinate attributes.
    void beginRenderPass(bool lockForCapture) { beginRenderPass(lockForCapture, outputTextureOptions_); }
    void beginRenderPass(bool lockForCapture, const GPUTextureOptions& textureOptions);
    static void bindInput(const PrismelFramebufferPtr& input, GLenum textureUnit, GLint samplerUniform);
    void drawStrip(const GLfloat* vertices, const GLfloat* textureCoordinates);

    static const GLfloat kImageVertices[8];

    PrismelFramebufferPtr firstInputFramebuffer_;
    bool firstInputLocked_ = false;
    GLProgram* filterProgram_ = nullptr;
    GLint filterPositionAttribute_ = 0;
    GLint filterTextureCoordinateAttribute_ = 0;
    GLint filterInputTextureUniform_ = 0;
    GLfloat backgroundColorRed_ = 0, backgroundColorGreen_ = 0, backgroundColorBlue_ = 0,
            backgroundColorAlpha_ = 0;
    bool isEndProcessing_ = false;
    PrismelInputRotation inputRotation_ = noRotation;
    bool currentlyReceivingMonochromeInput_ = false;
    std::map<GLint, std::function<void()>> uniformStateRestorationBlocks_;
    std::counting_semaphore<> imageCaptureSemaphore_{0};
    bool preventRendering_ = false;
};

using PrismelFilterPtr = std::shared_ptr<PrismelFilter>;

}  // namespace prismel
