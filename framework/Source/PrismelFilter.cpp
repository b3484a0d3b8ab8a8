/*
 * Draws one input framebuffer through a shader program into a framebuffer from the shared cache,
 * then hands the result to the targets. A frame arrives as setInputFramebuffer and setInputSize,
 * then newFrameReadyAtTime, which either passes the input straight on or renders, and then informs
 * the targets. Framebuffer locks keep the cached textures in use: each stage gives back its own
 * lock only after the next stage has taken one. Uniform setters queue work that applies a value
 * and stores it by location, and beginRenderPass replays the stored values before drawing. Capture
 * crosses threads: useNextFrameForImageCapture arms it, the render pass releases a semaphore, and
 * capturedFrame waits on that semaphore before reading pixels.
 */
#include "PrismelFilter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "PrismelContext.h"
#include "PrismelFramebufferCache.h"
#include "PrismelShaders.h"
#include "platform/Assert.h"

namespace prismel {

namespace {
constexpr const char* kSourceFile = "framework/Source/PrismelFilter";
}

const char* const kPrismelVertexShaderString = shaders::kPrismelFilterVert;
const char* const kPrismelPassthroughFragmentShaderString = shaders::kPrismelFilterFrag;

// Corners in triangle strip order: bottom left, bottom right, top left, top right in clip space.
// The rows in textureCoordinatesForRotation follow the same order, so the two must change
// together.
const GLfloat PrismelFilter::kImageVertices[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

// Delegates first, so the members and the capture semaphore are ready before the program is built.
// The initializeAttributes call made from here is this class's version, since a subclass is not
// yet constructed.
PrismelFilter::PrismelFilter(const std::string& vertexShaderString, const std::string& fragmentShaderString)
    : PrismelFilter(DeferProgram{}) {
    initializeProgram(vertexShaderString, fragmentShaderString);
}

// Leaves the semaphore with one permit, its idle state. A capture that was never armed therefore
// does not wait, and goes straight on to look for an output framebuffer.
PrismelFilter::PrismelFilter(DeferProgram) { imageCaptureSemaphore_.release(); }

// Waits for the queue, so the strings captured by reference outlive the work and the attribute and
// uniform locations are set when the constructor returns.
void PrismelFilter::initializeProgram(const std::string& vertexShaderString,
                                      const std::string& fragmentShaderString) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        filterProgram_ = PrismelContext::sharedImageProcessingContext()->programForVertexShaderString(
            vertexShaderString, fragmentShaderString);
        // Filters can share one program, so it may come back already linked. Attribute names take
        // effect only at link time, which is why they are added before link() and only for a new
        // program.
        if (!filterProgram_->initialized()) {
            initializeAttributes();
            if (!filterProgram_->link()) {
                std::fprintf(stderr, "Program link log: %s\n", filterProgram_->programLog().c_str());
                std::fprintf(stderr, "Fragment shader compile log: %s\n",
                             filterProgram_->fragmentShaderLog().c_str());
                std::fprintf(stderr, "Vertex shader compile log: %s\n",
                             filterProgram_->vertexShaderLog().c_str());
                filterProgram_ = nullptr;
                ardeno::fail(kSourceFile, "Filter shader link failed");
            }
        }
        filterPositionAttribute_ = static_cast<GLint>(filterProgram_->attributeIndex("position"));
        filterTextureCoordinateAttribute_ =
            static_cast<GLint>(filterProgram_->attributeIndex("inputTextureCoordinate"));
        filterInputTextureUniform_ = filterProgram_->uniformIndex("inputImageTexture");
        PrismelContext::setActiveShaderProgram(filterProgram_);
        // The enabled arrays are GL state that lasts beyond this call; drawStrip relies on it and
        // supplies only the pointers.
        glEnableVertexAttribArray(static_cast<GLuint>(filterPositionAttribute_));
        glEnableVertexAttribArray(static_cast<GLuint>(filterTextureCoordinateAttribute_));
    });
}

PrismelFilter::PrismelFilter(const std::string& fragmentShaderString)
    : PrismelFilter(kPrismelVertexShaderString, fragmentShaderString) {}

PrismelFilter::PrismelFilter() : PrismelFilter(kPrismelPassthroughFragmentShaderString) {}

std::shared_ptr<PrismelFilter> PrismelFilter::fromFragmentShaderFile(
    const std::string& fragmentShaderFilename) {
    return std::make_shared<PrismelFilter>(GLProgram::shaderResource(fragmentShaderFilename, "fsh"));
}

// Queued work holds the filter only weakly, so nothing waits here for the queue.
PrismelFilter::~PrismelFilter() = default;

// Runs once per new program, before linking. An override that adds more attributes should still
// add these two, because initializeProgram looks up both by name.
void PrismelFilter::initializeAttributes() {
    filterProgram_->addAttribute("position");
    filterProgram_->addAttribute("inputTextureCoordinate");
}

void PrismelFilter::setupFilterForSize(Size) {}

// The base maximumOutputSize() is zero, meaning no limit, so the output takes the input's size.
// With a limit of 1000x1000, an input 800 wide keeps its own size, and one 3000 wide gets
// 1000x1000.
Size PrismelFilter::sizeOfFBO() {
    const Size outputSize = maximumOutputSize();
    if (outputSize.isZero() || inputTextureSize_.width < outputSize.width) return inputTextureSize_;
    return outputSize;
}

// Each row holds four x,y pairs, one per corner of kImageVertices. For rotateLeft the first pair
// is (1, 0), so the bottom left output corner samples the bottom right of the input.
const GLfloat* PrismelFilter::textureCoordinatesForRotation(PrismelInputRotation rotationMode) {
    static const GLfloat coordinates[8][8] = {
        {0, 0, 1, 0, 0, 1, 1, 1},  // noRotation
        {1, 0, 1, 1, 0, 0, 0, 1},  // rotateLeft
        {0, 1, 0, 0, 1, 1, 1, 0},  // rotateRight
        {0, 1, 1, 1, 0, 0, 1, 0},  // flipVertical
        {1, 0, 0, 0, 1, 1, 0, 1},  // flipHorizontal
        {0, 0, 0, 1, 1, 0, 1, 1},  // rotateRightFlipVertical
        {1, 1, 1, 0, 0, 1, 0, 0},  // rotateRightFlipHorizontal
        {1, 1, 0, 1, 1, 0, 0, 0},  // rotate180
    };
    const int mode = static_cast<int>(rotationMode);
    // The rows are indexed by the enum's numeric value, so their order must match the enum. A
    // value outside 1 to 7 uses row 0, no rotation.
    return coordinates[(mode >= 1 && mode <= 7) ? mode : 0];
}

void PrismelFilter::renderToTextureWithVertices(const GLfloat* vertices, const GLfloat* textureCoordinates) {
    if (preventRendering_ || !hasInputsForFrame()) {
        // The inputs are given back even though nothing is drawn; otherwise their locks would keep
        // the framebuffers from being reused.
        releaseInputs();
        return;
    }
    beginRenderPass(usingNextFrameForImageCapture_);
    bindInput(firstInputFramebuffer_, GL_TEXTURE2, filterInputTextureUniform_);
    drawStrip(vertices, textureCoordinates);
    // Unlocked only after the draw has been issued. Earlier, the cache could hand the same texture
    // out as a render target while this pass still had to read it.
    unlockFirstInput();
    // Comes last, because it wakes capturedFrame, which then reads the output framebuffer.
    if (usingNextFrameForImageCapture_) imageCaptureSemaphore_.release();
}

void PrismelFilter::unlockFirstInput() { unlockInput(firstInputFramebuffer_, firstInputLocked_); }

// The flag records whether a lock was actually taken, so calling this twice, or for an input that
// took none, never unlocks too often.
void PrismelFilter::unlockInput(const PrismelFramebufferPtr& input, bool& locked) {
    if (input && locked) input->unlock();
    locked = false;
}

void PrismelFilter::releaseInputs() {
    unlockFirstInput();
    firstInputFramebuffer_.reset();
}

// The program has to be active before the uniforms are replayed, since glUniform calls write to
// the current program. Likewise the new framebuffer has to be active before the clear, or the
// clear would hit the previous target.
void PrismelFilter::beginRenderPass(bool lockForCapture, const GPUTextureOptions& textureOptions) {
    PrismelContext::setActiveShaderProgram(filterProgram_);
    outputFramebuffer_ =
        PrismelContext::sharedFramebufferCache().fetchFramebufferForSize(sizeOfFBO(), textureOptions, false);
    outputFramebuffer_->activateFramebuffer();
    // The fetch already holds one lock, which informTargetsAboutNewFrameAtTime gives back. This
    // second one keeps the framebuffer out of reuse until the capture has read it.
    if (lockForCapture) outputFramebuffer_->lock();
    setUniformsForProgramAtIndex(0);
    glClearColor(backgroundColorRed_, backgroundColorGreen_, backgroundColorBlue_, backgroundColorAlpha_);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The sampler uniform takes the unit's number, not its GL constant: GL_TEXTURE2 gives 2. The unit
// must be made active first, because glBindTexture acts on the active one.
void PrismelFilter::bindInput(const PrismelFramebufferPtr& input, GLenum textureUnit, GLint samplerUniform) {
    glActiveTexture(textureUnit);
    glBindTexture(GL_TEXTURE_2D, input->texture());
    glUniform1i(samplerUniform, static_cast<GLint>(textureUnit - GL_TEXTURE0));
}

// Both arrays must hold four x,y pairs, 8 floats, and stay valid until glDrawArrays has returned,
// as GL reads them during that call.
void PrismelFilter::drawStrip(const GLfloat* vertices, const GLfloat* textureCoordinates) {
    glVertexAttribPointer(static_cast<GLuint>(filterPositionAttribute_), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(static_cast<GLuint>(filterTextureCoordinateAttribute_), 2, GL_FLOAT, GL_FALSE, 0,
                          textureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Works in two passes over the targets. The first gives every target the framebuffer and size, so
// each holds its own lock before this filter drops the fetch's; the second tells them to render.
// Rendering inside the first pass could let a target finish with the framebuffer before the next
// one had locked it.
void PrismelFilter::informTargetsAboutNewFrameAtTime(FrameTime frameTime) {
    // Called while the output framebuffer is still held, before any target has seen the frame.
    if (frameProcessingCompletionBlock_) frameProcessingCompletionBlock_(this, frameTime);

    for (std::size_t i = 0; i < targets_.size(); ++i) {
        // targets_ and targetTextureIndices_ are parallel lists: entry i of one belongs to entry i
        // of the other.
        const auto& currentTarget = targets_[i];
        if (currentTarget.get() == targetToIgnoreForUpdates_) continue;
        const int textureIndex = targetTextureIndices_[i];
        setInputFramebufferForTarget(currentTarget, textureIndex);
        currentTarget->setInputSize(outputFrameSize(), textureIndex);
    }

    // The fetch's lock; the targets hold their own now. (Through framebufferForOutput: a two-pass
    // filter hands on its second pass's framebuffer.)
    if (PrismelFramebufferPtr handedOn = framebufferForOutput()) handedOn->unlock();
    // For a capture the reference stays, since capturedFrame fetches the framebuffer from here
    // later.
    if (!usingNextFrameForImageCapture_) removeOutputFramebuffer();

    // A target may change the list while it renders; walk a copy.
    const auto targets = targets_;
    const auto indices = targetTextureIndices_;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].get() == targetToIgnoreForUpdates_) continue;
        targets[i]->newFrameReadyAtTime(frameTime, indices[i]);
    }
}

void PrismelFilter::newFrameReadyAtTime(FrameTime frameTime, int) {
    // A frame announced without its input (a source that had nothing to hand on) is no frame.
    if (!hasInputsForFrame()) {
        releaseInputs();
        return;
    }
    if (canHandOnInput()) {
        // The input's lock (when this filter took one) becomes the output's, which the targets'
        // hand-over gives back as it would a fetched framebuffer's.
        outputFramebuffer_ = firstInputFramebuffer_;
        // Cleared without unlocking, because the lock has changed owner. Unlocking here as well
        // would give it back twice.
        firstInputLocked_ = false;
        firstInputFramebuffer_.reset();
        informTargetsAboutNewFrameAtTime(frameTime);
        return;
    }
    renderToTextureWithVertices(kImageVertices, textureCoordinatesForRotation(inputRotation_));
    informTargetsAboutNewFrameAtTime(frameTime);
}

bool PrismelFilter::canHandOnInput() {
    // A capture reads this filter's own framebuffer, and a rotation, a resize or another texture
    // format changes the pixels; any of them needs the pass.
    if (!leavesInputUnchanged() || preventRendering_ || usingNextFrameForImageCapture_) return false;
    if (inputRotation_ != noRotation || !firstInputFramebuffer_) return false;
    const Size size = sizeOfFBO();
    // Both comparisons are needed. If processing is forced to 1280x720 and a 1920x1080 framebuffer
    // arrives, sizeOfFBO and inputTextureSize_ agree on 1280x720, and only the framebuffer's own
    // size shows that a resize is due.
    return size == inputTextureSize_ && firstInputFramebuffer_->size() == size &&
           firstInputFramebuffer_->textureOptions() == outputTextureOptions_;
}

void PrismelFilter::setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer, int) {
    firstInputFramebuffer_ = newInputFramebuffer;
    // lock() reports whether it took a lock, and the result decides whether unlockInput gives one
    // back. A null input leaves the flag false.
    firstInputLocked_ = firstInputFramebuffer_ && firstInputFramebuffer_->lock();
}

// Swaps the sides for quarter turns: 1920x1080 becomes 1080x1920. It uses the rotation stored at
// the time of the call, so setInputRotation must come before setInputSize for the size to match.
Size PrismelFilter::rotatedSize(Size sizeToRotate, int) {
    if (rotationSwapsWidthAndHeight(inputRotation_)) return {sizeToRotate.height, sizeToRotate.width};
    return sizeToRotate;
}

// Works on coordinates from 0 to 1 and agrees with textureCoordinatesForRotation at the corners:
// rotateLeft takes (0, 0) to (1, 0) in both. A new rotation needs an entry in each.
Point PrismelFilter::rotatedPoint(Point p, PrismelInputRotation rotation) {
    switch (rotation) {
        case noRotation:
            return p;
        case rotateLeft:
            return {1.0 - p.y, p.x};
        case rotateRight:
            return {p.y, 1.0 - p.x};
        case flipVertical:
            return {p.x, 1.0 - p.y};
        case flipHorizontal:
            return {1.0 - p.x, p.y};
        case rotateRightFlipVertical:
            return {p.y, p.x};
        case rotateRightFlipHorizontal:
            return {1.0 - p.y, 1.0 - p.x};
        case rotate180:
            return {1.0 - p.x, 1.0 - p.y};
    }
    // Reached only for a value outside the enum; the point stays as it is, like the table's
    // fallback to row 0.
    return p;
}

void PrismelFilter::setInputSize(Size newSize, int textureIndex) {
    if (preventRendering_) return;
    // With an override, the incoming size matters only if a maximum is set. A size forced by
    // forceProcessingAtSize has a zero maximum and stays untouched.
    if (overrideInputSize_) {
        if (!forcedMaximumSize_.isZero()) {
            // The smaller ratio makes both sides fit. For 4000x3000 within 1000x1000 the ratios
            // are 0.25 and 0.33, giving 1000x750. Smaller inputs are enlarged: 500x400 becomes
            // 1000x800.
            const double scale = std::min(forcedMaximumSize_.width / newSize.width,
                                          forcedMaximumSize_.height / newSize.height);
            inputTextureSize_ = {newSize.width * scale, newSize.height * scale};
        }
    } else {
        inputTextureSize_ = rotatedSize(newSize, textureIndex);
    }
    setupFilterForSize(sizeOfFBO());
}

void PrismelFilter::setInputRotation(PrismelInputRotation newInputRotation, int) {
    inputRotation_ = newInputRotation;
}

void PrismelFilter::forceProcessingAtSize(Size frameSize) {
    if (frameSize.isZero()) {
        // The forced size remains in inputTextureSize_ until the next setInputSize replaces it.
        overrideInputSize_ = false;
    } else {
        overrideInputSize_ = true;
        inputTextureSize_ = frameSize;
        // Clearing the maximum is what makes the exact size stick; a leftover one would make
        // setInputSize compute a scaled size over it.
        forcedMaximumSize_ = Size{};
    }
}

void PrismelFilter::forceProcessingAtSizeRespectingAspectRatio(Size frameSize) {
    if (frameSize.isZero()) {
        overrideInputSize_ = false;
        inputTextureSize_ = Size{};
        forcedMaximumSize_ = Size{};
    } else {
        overrideInputSize_ = true;
        // Only the bounds are stored; the working size follows at the next setInputSize, when the
        // input's proportions are known.
        forcedMaximumSize_ = frameSize;
    }
}

void PrismelFilter::endProcessing() {
    // Passes the end on once, even if several sources or a loop in the chain report it.
    if (isEndProcessing_) return;
    isEndProcessing_ = true;
    for (const auto& currentTarget : targets_) currentTarget->endProcessing();
}

// Takes effect at the next beginRenderPass, which clears with it. The default is transparent
// black.
void PrismelFilter::setBackgroundColorRed(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    backgroundColorRed_ = r;
    backgroundColorGreen_ = g;
    backgroundColorBlue_ = b;
    backgroundColorAlpha_ = a;
}

// Capture ------------------------------------------------------------------------------------

void PrismelFilter::useNextFrameForImageCapture() {
    // The try_acquire that follows takes the idle permit, so capturedFrame has to wait for the
    // release made by the next draw. If no permit is there, it does nothing.
    usingNextFrameForImageCapture_ = true;
    (void)imageCaptureSemaphore_.try_acquire();
}

namespace {
// Shared by all filters and atomic, so it can be set while another thread starts a capture. Zero
// means the default applies.
std::atomic<std::int64_t> captureWaitLimitMilliseconds{0};
}

std::chrono::milliseconds PrismelFilter::captureWaitLimit() {
    const std::int64_t injected = captureWaitLimitMilliseconds.load();
    return injected > 0 ? std::chrono::milliseconds(injected) : kDefaultCaptureWaitLimit;
}

void PrismelFilter::setCaptureWaitLimit(std::chrono::milliseconds limit) {
    captureWaitLimitMilliseconds.store(limit.count());
}

// Drops the error text and returns an empty bitmap on failure; callers that need the reason use
// capturedFrame.
ardeno::Bitmap PrismelFilter::newCGImageFromCurrentlyProcessedOutput() {
    ardeno::Expected<ardeno::Bitmap> frame = capturedFrame();
    if (!frame) return {};
    return std::move(frame).value();
}

ardeno::Expected<ardeno::Bitmap> PrismelFilter::capturedFrame() {
    using Clock = std::chrono::steady_clock;
    const auto limit = captureWaitLimit();
    const auto start = Clock::now();
    // A limit shorter than the first wait wins: at 500 ms only 500 ms are waited here, and the
    // loop below then finds no time remaining.
    const auto firstWait = std::min<Clock::duration>(std::chrono::seconds(kCaptureWaitSeconds), limit);
    bool captured = imageCaptureSemaphore_.try_acquire_for(firstWait);
    if (!captured) {
        // On the queue itself nothing queued can run while this waits: the frame is not coming.
        if (DispatchQueue::currentContext()) return ardeno::makeError("No frame was drawn for the capture");
        // Past the first wait, keep waiting only while the frame may still be queued or drawing:
        // a marker queued now runs once everything queued before it is done.
        auto queueReached = std::make_shared<std::binary_semaphore>(0);
        PrismelContext::sharedContextQueue().async([queueReached] { queueReached->release(); });
        while (!captured) {
            const auto remaining = limit - (Clock::now() - start);
            if (remaining <= Clock::duration::zero()) {
                std::fprintf(stderr, "Gave up waiting for a frame after %lld ms\n",
                             static_cast<long long>(limit.count()));
                const auto ms = limit.count();
                return ardeno::makeError(
                    "The frame did not finish within " +
                    (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms"));
            }
            if (queueReached->try_acquire()) {
                // No waiting is needed here. A draw queued before the marker has already released
                // its permit, so a missing permit means that no such draw happened.
                captured = imageCaptureSemaphore_.try_acquire();
                if (!captured) return ardeno::makeError("No frame was drawn for the capture");
                break;
            }
            // Waits in slices of at most 50 ms, so the loop regularly returns to check the marker
            // and the time limit.
            captured = imageCaptureSemaphore_.try_acquire_for(
                std::min<Clock::duration>(remaining, std::chrono::milliseconds(50)));
        }
    }
    PrismelFramebufferPtr framebuffer = framebufferForOutput();
    // The framebuffer is picked up before the flag is cleared, and the permit taken above is put
    // back, returning the semaphore to its idle state.
    usingNextFrameForImageCapture_ = false;
    imageCaptureSemaphore_.release();
    if (!framebuffer) return ardeno::makeError("No frame was drawn for the capture");
    return framebuffer->newCGImageFromFramebufferContents();
}

// Uniforms -----------------------------------------------------------------------------------

void PrismelFilter::setAndExecuteUniformStateCallbackAtIndex(GLint uniform, GLProgram*,
                                                             std::function<void()> uniformStateBlock) {
    // One block per location, so a newer value replaces the older one instead of piling up. It
    // also runs at once, which requires the program to be active already.
    auto& slot = uniformStateRestorationBlocks_[uniform];
    slot = std::move(uniformStateBlock);
    slot();
}

// Uniform values belong to the program, and another filter sharing it may have changed them since
// this filter's last draw. Replaying the stored blocks restores this filter's own values.
void PrismelFilter::setUniformsForProgramAtIndex(GLuint) {
    for (auto& [location, block] : uniformStateRestorationBlocks_) block();
}

void PrismelFilter::runOnQueueWhileAlive(std::function<void(PrismelFilter&)> work) {
    std::weak_ptr<PrismelOutput> weakSelf = weak_from_this();
    // Tells a filter never owned by a shared_ptr from one whose owners are gone. Both would fail
    // lock(), but only the first compares equal to an empty weak_ptr. It may run at once; the
    // second takes the queued path, where the work is skipped.
    const bool shared = weakSelf.owner_before(std::weak_ptr<PrismelOutput>{}) ||
                        std::weak_ptr<PrismelOutput>{}.owner_before(weakSelf);
    if (!shared) {
        dispatchSyncOnProcessingQueue([&] { work(*this); });
        return;
    }
    dispatchAsyncOnProcessingQueue([weakSelf = std::move(weakSelf), work = std::move(work)] {
        // Held for the task's length; if this was the last reference the filter dies here, on
        // the queue, after its work.
        const std::shared_ptr<PrismelOutput> self = weakSelf.lock();
        if (self) work(static_cast<PrismelFilter&>(*self));
    });
}

namespace {
// The shared path of the setters by location. The stored block holds only the location and a copy
// of the value, not the filter, so keeping it in the filter's own map creates no ownership cycle.
template <typename Apply>
void submitUniform(PrismelFilter* filter, GLint uniform, GLProgram* program, Apply apply) {
    filter->runOnQueueWhileAlive([uniform, program, apply](PrismelFilter& alive) {
        PrismelContext::setActiveShaderProgram(program);
        alive.setAndExecuteUniformStateCallbackAtIndex(uniform, program,
                                                       [uniform, apply] { apply(uniform); });
    });
}
}  // namespace

void PrismelFilter::setFloat(GLfloat v, GLint uniform, GLProgram* program) {
    submitUniform(this, uniform, program, [v](GLint u) { glUniform1f(u, v); });
}

void PrismelFilter::setInteger(GLint v, GLint uniform, GLProgram* program) {
    submitUniform(this, uniform, program, [v](GLint u) { glUniform1i(u, v); });
}

void PrismelFilter::setPoint(Point p, GLint uniform, GLProgram* program) {
    const std::array<GLfloat, 2> v{static_cast<GLfloat>(p.x), static_cast<GLfloat>(p.y)};
    submitUniform(this, uniform, program, [v](GLint u) { glUniform2fv(u, 1, v.data()); });
}

void PrismelFilter::setSize(Size s, GLint uniform, GLProgram* program) {
    const std::array<GLfloat, 2> v{static_cast<GLfloat>(s.width), static_cast<GLfloat>(s.height)};
    submitUniform(this, uniform, program, [v](GLint u) { glUniform2fv(u, 1, v.data()); });
}

void PrismelFilter::setVec3(GPUVector3 v, GLint uniform, GLProgram* program) {
    // Passes the address of the first component, so the struct must remain consecutive floats with
    // no padding between them. The vec4 and matrix setters depend on the same layout.
    submitUniform(this, uniform, program, [v](GLint u) { glUniform3fv(u, 1, &v.one); });
}

void PrismelFilter::setVec4(GPUVector4 v, GLint uniform, GLProgram* program) {
    submitUniform(this, uniform, program, [v](GLint u) { glUniform4fv(u, 1, &v.one); });
}

void PrismelFilter::setMatrix3f(GPUMatrix3x3 m, GLint uniform, GLProgram* program) {
    // GL_FALSE means no transposing: GL reads the floats column by column, so m.one supplies the
    // first column.
    submitUniform(this, uniform, program, [m](GLint u) { glUniformMatrix3fv(u, 1, GL_FALSE, &m.one.one); });
}

void PrismelFilter::setMatrix4f(GPUMatrix4x4 m, GLint uniform, GLProgram* program) {
    submitUniform(this, uniform, program, [m](GLint u) { glUniformMatrix4fv(u, 1, GL_FALSE, &m.one.one); });
}

void PrismelFilter::setFloatArray(const GLfloat* array, GLsizei count, GLint uniform, GLProgram* program) {
    std::vector<GLfloat> values(array, array + count);  // copied at the call
    // The vector moves into the block, which owns its data and can upload it again before every
    // draw.
    submitUniform(this, uniform, program, [values = std::move(values)](GLint u) {
        glUniform1fv(u, static_cast<GLsizei>(values.size()), values.data());
    });
}

// Locations are looked up on the processing queue, where the context is current; the value then
// goes through the setter by location in submission order.
// The setter runs on the queue with the filter it was given, never a captured pointer.
void PrismelFilter::setUniformByName(const std::string& uniformName,
                                     std::function<void(PrismelFilter&, GLint)> setter) {
    // Before the filter is shared, as in a subclass constructor, both this lookup and the setter
    // it calls run immediately.
    runOnQueueWhileAlive([uniformName, setter = std::move(setter)](PrismelFilter& alive) {
        PrismelContext::useImageProcessingContext();
        setter(alive, alive.filterProgram_->uniformIndex(uniformName));
    });
}

void PrismelFilter::setFloat(GLfloat v, const std::string& name) {
    // Reads the program from the filter passed in, on the queue, so the location and the program
    // belong together.
    setUniformByName(name, [v](PrismelFilter& f, GLint u) { f.setFloat(v, u, f.filterProgram_); });
}
void PrismelFilter::setInteger(GLint v, const std::string& name) {
    setUniformByName(name, [v](PrismelFilter& f, GLint u) { f.setInteger(v, u, f.filterProgram_); });
}
void PrismelFilter::setSize(Size v, const std::string& name) {
    setUniformByName(name, [v](PrismelFilter& f, GLint u) { f.setSize(v, u, f.filterProgram_); });
}
void PrismelFilter::setPoint(Point v, const std::string& name) {
    setUniformByName(name, [v](PrismelFilter& f, GLint u) { f.setPoint(v, u, f.filterProgram_); });
}
void PrismelFilter::setFloatVec3(GPUVector3 v, const std::string& name) {
    setUniformByName(name, [v](PrismelFilter& f, GLint u) { f.setVec3(v, u, f.filterProgram_); });
}
void PrismelFilter::setFloatVec4(GPUVector4 v, const std::string& name) {
    setUniformByName(name, [v](PrismelFilter& f, GLint u) { f.setVec4(v, u, f.filterProgram_); });
}
void PrismelFilter::setFloatArray(const GLfloat* array, GLsizei count, const std::string& name) {
    // Copied before queuing, because the caller's array may be gone by the time the work runs.
    std::vector<GLfloat> values(array, array + count);
    setUniformByName(name, [values = std::move(values)](PrismelFilter& f, GLint u) {
        f.setFloatArray(values.data(), static_cast<GLsizei>(values.size()), u, f.filterProgram_);
    });
}

}  // namespace prismel
