/*
 * Collects two input textures and draws them together in one pass. The constructors build the
 * shader program and look up what the second input needs. For each frame the setters store and
 * lock a framebuffer per input, and newFrameReadyAtTime holds back the base class's frame handling
 * until the two inputs pair up. renderToTextureWithVertices then binds both textures, draws and
 * unlocks them. The received flags and the two frame times carry the pairing from one call to the
 * next.
 */
#include "PrismelTwoInputFilter.h"

#include "PrismelContext.h"
#include "PrismelFramebufferCache.h"
#include "PrismelShaders.h"

namespace prismel {

const char* const kPrismelTwoInputTextureVertexShaderString = shaders::kPrismelTwoInputFilterVert;

namespace {
// Both bits must be set, 1 | 16 = 17. A default FrameTime has flags 0 and so counts as not
// indefinite, which means an input that has never delivered a frame is not taken for a still.
bool isIndefinite(const FrameTime& t) {
    constexpr std::uint32_t both = FrameTime::kValid | FrameTime::kIndefinite;
    return (t.flags & both) == both;
}
}  // namespace

PrismelTwoInputFilter::PrismelTwoInputFilter(const std::string& fragmentShaderString)
    : PrismelTwoInputFilter(kPrismelTwoInputTextureVertexShaderString, fragmentShaderString) {}

PrismelTwoInputFilter::PrismelTwoInputFilter(const std::string& vertexShaderString,
                                             const std::string& fragmentShaderString)
    : PrismelFilter(DeferProgram{}) {
    // Runs in this body because a virtual call made while the base class is being constructed
    // would not reach this class's initializeAttributes.
    initializeProgram(vertexShaderString, fragmentShaderString);
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        filterSecondTextureCoordinateAttribute_ =
            static_cast<GLint>(filterProgram_->attributeIndex("inputTextureCoordinate2"));
        filterInputTextureUniform2_ = filterProgram_->uniformIndex("inputImageTexture2");
        glEnableVertexAttribArray(static_cast<GLuint>(filterSecondTextureCoordinateAttribute_));
    });
}

void PrismelTwoInputFilter::initializeAttributes() {
    PrismelFilter::initializeAttributes();
    // The constructor looks up this same name, so the two must change together.
    filterProgram_->addAttribute("inputTextureCoordinate2");
}

void PrismelTwoInputFilter::setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer,
                                                int textureIndex) {
    if (textureIndex == 0) {
        firstInputFramebuffer_ = newInputFramebuffer;
        hasSetFirstTexture_ = true;
        // The flag remembers whether a lock was really taken; a null framebuffer gives false
        // without a call to lock().
        firstInputLocked_ = firstInputFramebuffer_ && firstInputFramebuffer_->lock();
    } else {
        secondInputFramebuffer_ = newInputFramebuffer;
        secondInputLocked_ = secondInputFramebuffer_ && secondInputFramebuffer_->lock();
    }
}

void PrismelTwoInputFilter::setInputSize(Size newSize, int textureIndex) {
    // The first input alone sets the size; whatever the second reports is ignored.
    if (textureIndex != 0) return;
    PrismelFilter::setInputSize(newSize, textureIndex);
    // A zero size frees the first slot, so nextAvailableTextureIndex offers 0 again.
    if (newSize.isZero()) hasSetFirstTexture_ = false;
}

void PrismelTwoInputFilter::setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) {
    if (textureIndex == 0)
        inputRotation_ = newInputRotation;
    else
        inputRotation2_ = newInputRotation;
}

Size PrismelTwoInputFilter::rotatedSize(Size sizeToRotate, int textureIndex) {
    const PrismelInputRotation rotation = textureIndex == 0 ? inputRotation_ : inputRotation2_;
    if (rotationSwapsWidthAndHeight(rotation)) return {sizeToRotate.height, sizeToRotate.width};
    return sizeToRotate;
}

void PrismelTwoInputFilter::newFrameReadyAtTime(FrameTime frameTime, int textureIndex) {
    // Both inputs have already arrived since the last draw: an update loop, cut it.
    if (hasReceivedFirstFrame_ && hasReceivedSecondFrame_) return;

    bool updatedMovieFrameOppositeStillImage = false;
    if (textureIndex == 0) {
        hasReceivedFirstFrame_ = true;
        firstFrameTime_ = frameTime;
        if (secondFrameCheckDisabled_) hasReceivedSecondFrame_ = true;
        // Say a still at index 1 left flags 17 in secondFrameTime_. Each timed frame at index 0
        // then draws at once, although hasReceivedSecondFrame_ was cleared after the previous
        // draw.
        if (!isIndefinite(frameTime) && isIndefinite(secondFrameTime_))
            updatedMovieFrameOppositeStillImage = true;
    } else {
        hasReceivedSecondFrame_ = true;
        secondFrameTime_ = frameTime;
        if (firstFrameCheckDisabled_) hasReceivedFirstFrame_ = true;
        if (!isIndefinite(frameTime) && isIndefinite(firstFrameTime_))
            updatedMovieFrameOppositeStillImage = true;
    }

    if ((hasReceivedFirstFrame_ && hasReceivedSecondFrame_) || updatedMovieFrameOppositeStillImage) {
        const FrameTime passOnFrameTime = !isIndefinite(firstFrameTime_) ? firstFrameTime_ : secondFrameTime_;
        PrismelFilter::newFrameReadyAtTime(passOnFrameTime, 0);
        // Cleared only after the base call, so a frame that comes back round during it with both
        // flags set is dropped at the top.
        hasReceivedFirstFrame_ = false;
        hasReceivedSecondFrame_ = false;
    }
}

void PrismelTwoInputFilter::renderToTextureWithVertices(const GLfloat* vertices,
                                                        const GLfloat* textureCoordinates) {
    if (preventRendering_ || !hasInputsForFrame()) {
        // No draw will follow, so the locks taken in setInputFramebuffer are given up here.
        releaseInputs();
        return;
    }
    beginRenderPass(usingNextFrameForImageCapture_);
    bindInput(firstInputFramebuffer_, GL_TEXTURE2, filterInputTextureUniform_);
    bindInput(secondInputFramebuffer_, GL_TEXTURE3, filterInputTextureUniform2_);
    bindFurtherInputs();
    // The second input has its own rotation and so its own coordinates; the ones passed in go to
    // drawStrip.
    glVertexAttribPointer(static_cast<GLuint>(filterSecondTextureCoordinateAttribute_), 2, GL_FLOAT, GL_FALSE,
                          0, textureCoordinatesForRotation(inputRotation2_));
    drawStrip(vertices, textureCoordinates);

    unlockFirstInput();
    unlockSecondInput();
    unlockFurtherInputs();
    if (usingNextFrameForImageCapture_) imageCaptureSemaphore_.release();
}

void PrismelTwoInputFilter::unlockSecondInput() { unlockInput(secondInputFramebuffer_, secondInputLocked_); }

void PrismelTwoInputFilter::releaseInputs() {
    PrismelFilter::releaseInputs();
    // Unlock before the reset, while the pointer still leads to the framebuffer.
    unlockSecondInput();
    secondInputFramebuffer_.reset();
}

}  // namespace prismel
