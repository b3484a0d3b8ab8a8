// The preview view on Linux: draws each frame into an offscreen display framebuffer and presents
// it by reading the renderbuffer back for the presenter.
#include "PrismelView.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "platform/Assert.h"

namespace prismel {

namespace {

constexpr const char* kSourceFile = "framework/Source/Linux/PrismelView";

// The largest rectangle of the aspect ratio of `aspect` inside `bounds`.
Size fitInside(Size aspect, Size bounds) {
    // With a 1920x1080 aspect in 400x400 bounds the scale is min(0.208, 0.370) = 0.208, giving
    // 400x225. It divides by both sides of `aspect`, so callers must rule out empty sizes with
    // hasArea first.
    const double scale = std::min(bounds.width / aspect.width, bounds.height / aspect.height);
    return {aspect.width * scale, aspect.height * scale};
}

// NaN fails the comparisons and infinity fails isfinite, so a size that passes can be divided by
// and cast to int without either turning up.
bool hasArea(Size s) {
    return s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height);
}

}  // namespace

// A scale that is zero, negative, NaN or infinite becomes 1.0, so later multiplications by it stay
// meaningful. bounds_ is set before the body runs because createDisplayFramebuffer reads it.
PrismelView::PrismelView(Size frame, double contentScaleFactor)
    : contentScaleFactor_(contentScaleFactor > 0 && std::isfinite(contentScaleFactor) ? contentScaleFactor
                                                                                      : 1.0),
      bounds_(frame) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        // The context's shader cache owns the program; the view keeps a plain pointer and must not
        // delete it.
        displayProgram_ = PrismelContext::sharedImageProcessingContext()->programForVertexShaderString(
            kPrismelVertexShaderString, kPrismelPassthroughFragmentShaderString);
        // A cached program may already be linked by an earlier user. The attributes are added
        // before link() because attribute locations bound by name take effect only at link time.
        if (!displayProgram_->initialized()) {
            displayProgram_->addAttribute("position");
            displayProgram_->addAttribute("inputTextureCoordinate");
            if (!displayProgram_->link()) {
                std::fprintf(stderr, "Program link log: %s\n", displayProgram_->programLog().c_str());
                std::fprintf(stderr, "Fragment shader compile log: %s\n",
                             displayProgram_->fragmentShaderLog().c_str());
                std::fprintf(stderr, "Vertex shader compile log: %s\n",
                             displayProgram_->vertexShaderLog().c_str());
                displayProgram_ = nullptr;
                ardeno::fail(kSourceFile, "Filter shader link failed");
            }
        }
        displayPositionAttribute_ = static_cast<GLint>(displayProgram_->attributeIndex("position"));
        displayTextureCoordinateAttribute_ =
            static_cast<GLint>(displayProgram_->attributeIndex("inputTextureCoordinate"));
        displayInputTextureUniform_ = displayProgram_->uniformIndex("inputImageTexture");
        PrismelContext::setActiveShaderProgram(displayProgram_);
        glEnableVertexAttribArray(static_cast<GLuint>(displayPositionAttribute_));
        glEnableVertexAttribArray(static_cast<GLuint>(displayTextureCoordinateAttribute_));
        backgroundColorRed_ = backgroundColorGreen_ = backgroundColorBlue_ = 0;
        backgroundColorAlpha_ = 1;
        fillMode_ = aspectFit;
        // With a zero-sized frame this leaves no framebuffer behind, and setDisplayFramebuffer
        // tries again when a frame arrives.
        createDisplayFramebuffer();
    });
}

// Waits for the queue, so the GL names are deleted with the context current and no task of this
// cleanup outlives the object it captures.
PrismelView::~PrismelView() {
    dispatchSyncOnProcessingQueue([&] {
        destroyDisplayFramebuffer();
        // A frame received but never drawn goes back to the pool rather than staying locked.
        releaseInputFramebuffer();
    });
}

// Runs on the processing queue. The unlock has to come before the reset, which drops the pointer
// it goes through; clearing the flag makes a second call do nothing.
void PrismelView::releaseInputFramebuffer() {
    if (inputFramebufferForDisplay_ && inputFramebufferLocked_) inputFramebufferForDisplay_->unlock();
    inputFramebufferForDisplay_.reset();
    inputFramebufferLocked_ = false;
}

// Platform view ------------------------------------------------------------------------------

void PrismelView::setBounds(Size bounds) {
    // A mutex guards the bounds instead of the queue, so the platform side does not wait behind a
    // draw in progress just to record a new size.
    std::lock_guard lock(boundsMutex_);
    bounds_ = bounds;
}

Size PrismelView::bounds() const {
    std::lock_guard lock(boundsMutex_);
    return bounds_;
}

// Converts points to whole pixels, each side on its own: 33.3 points at scale 2 is 66.6, which
// rounds to 67. Negative, NaN and infinite results become 0, which hasArea then rejects.
Size PrismelView::pixelSizeForBounds(Size b) const {
    const auto pixels = [&](double points) {
        const double v = std::round(points * contentScaleFactor_);
        return std::isfinite(v) && v > 0 ? v : 0.0;
    };
    return {pixels(b.width), pixels(b.height)};
}

void PrismelView::layoutSubviews() {
    const Size b = bounds();
    dispatchSyncOnProcessingQueue([&] {
        // The epoch size is recorded only when a framebuffer was completed, so repeated layouts at
        // one size cost nothing. A view collapsed to zero keeps the framebuffer it has.
        if (b == boundsSizeAtFrameBufferEpoch_ || b.isZero()) return;
        // The old objects must go first: createDisplayFramebuffer overwrites both names with new
        // ones, and the old ones could no longer be deleted. The quad is recomputed last because
        // its scaling depends on the new bounds.
        destroyDisplayFramebuffer();
        createDisplayFramebuffer();
        recalculateViewGeometry();
    });
}

// Both fields change in one queue task, so a frame is never presented to the new callback in the
// old byte order. An empty presenter is allowed and makes presentFramebuffer skip the readback.
void PrismelView::setPresenter(Presenter presenter, PresentedOrder order) {
    dispatchSyncOnProcessingQueue([&] {
        presenter_ = std::move(presenter);
        presentedOrder_ = order;
    });
}

// Display framebuffer --------------------------------------------------------------------------

void PrismelView::createDisplayFramebuffer() {
    // Expects no framebuffer to exist yet. On success the pixel size and the epoch bounds are
    // recorded; if no storage could be made, both names are back at 0 and the epoch is untouched.
    // Callers already on the queue nest this dispatch, which relies on the dispatch functions
    // recognising the queue's own thread.
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        glGenFramebuffers(1, &displayFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, displayFramebuffer_);
        glGenRenderbuffers(1, &displayRenderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, displayRenderbuffer_);

        // The surface's storage: 8-bit RGBA at the view's pixel size. A size the GPU refuses
        // leaves the renderbuffer empty, which reads back as a zero size below.
        const Size b = bounds();
        const Size pixels = pixelSizeForBounds(b);
        if (hasArea(pixels)) {
            // Asked once, with the context current, and kept for the life of the process. GL_RGBA4
            // is the fallback because OpenGL ES 2.0 always accepts it for renderbuffers, at four
            // bits per channel.
            static const GLenum format = PrismelContext::deviceSupportsOpenGLESExtension("GL_OES_rgb8_rgba8")
                                             ? GL_RGBA8_OES
                                             : GL_RGBA4;
            glRenderbufferStorage(GL_RENDERBUFFER, format, static_cast<GLsizei>(pixels.width),
                                  static_cast<GLsizei>(pixels.height));
            // Empties the error flags a refused allocation raises, so that a later check elsewhere
            // does not blame its own call. Success is judged by the size queried next.
            while (glGetError() != GL_NO_ERROR) {
            }
        }
        GLint backingWidth = 0, backingHeight = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight);
        // Covers both a skipped and a refused allocation, since a renderbuffer without storage
        // reports a width and height of 0.
        if (backingWidth == 0 || backingHeight == 0) {
            destroyDisplayFramebuffer();
            return;
        }
        // Taken from what GL allocated, since the viewport and the readback must match the real
        // storage.
        sizeInPixels_ = {static_cast<double>(backingWidth), static_cast<double>(backingHeight)};
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  displayRenderbuffer_);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        ARDENO_ASSERT(
            status == GL_FRAMEBUFFER_COMPLETE, kSourceFile,
            ardeno::format("Failure with display framebuffer generation for display of size: %f, %f", b.width,
                           b.height));
        boundsSizeAtFrameBufferEpoch_ = b;
    });
}

// Can be called repeatedly or when nothing was made, because each name is tested and then zeroed.
// The epoch bounds are left alone.
void PrismelView::destroyDisplayFramebuffer() {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        if (displayFramebuffer_) {
            glDeleteFramebuffers(1, &displayFramebuffer_);
            displayFramebuffer_ = 0;
        }
        if (displayRenderbuffer_) {
            glDeleteRenderbuffers(1, &displayRenderbuffer_);
            displayRenderbuffer_ = 0;
        }
        // No renderbuffer, no pixel size: sizeInPixels falls back to the bounds until the next one.
        sizeInPixels_ = Size{};
    });
}

void PrismelView::setDisplayFramebuffer() {
    // Makes the framebuffer on demand. If that fails, nothing is bound and the name stays 0, which
    // the caller must check before drawing, or it would draw into whatever was bound before.
    if (!displayFramebuffer_) createDisplayFramebuffer();
    if (!displayFramebuffer_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, displayFramebuffer_);
    glViewport(0, 0, static_cast<GLint>(sizeInPixels_.width), static_cast<GLint>(sizeInPixels_.height));
}

// Needs a complete display framebuffer with the finished frame in it. Its size comes from
// sizeInPixels_, so it must run before anything destroys the framebuffer.
void PrismelView::presentFramebuffer() {
    glBindRenderbuffer(GL_RENDERBUFFER, displayRenderbuffer_);
    PrismelContext::sharedImageProcessingContext()->presentBufferForDisplay();
    if (!presenter_) return;

    const int width = static_cast<int>(sizeInPixels_.width), height = static_cast<int>(sizeInPixels_.height);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Read straight into the frame handed over (a recycled buffer: no fresh pages to fault in) and
    // put it in order there.
    std::vector<std::uint8_t> pixels = ardeno::takePixelBuffer(rowBytes * static_cast<std::size_t>(height));
    glBindFramebuffer(GL_FRAMEBUFFER, displayFramebuffer_);
    // Rows are whole 4-byte pixels, so an alignment of 4 adds no padding: a width of 3 gives 12
    // bytes, exactly rowBytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // RGBA with unsigned bytes is the one readback format OpenGL ES 2.0 guarantees here, so BGRA
    // is produced on the CPU below.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // GL's row 0 is the bottom of the view; people read from the top. The surface is opaque, so
    // whatever alpha the draw left is not part of what is shown. Rows are swapped end for end in
    // place and turned into the presenter's order in the same pass.
    const bool bgra = presentedOrder_ == PresentedOrder::BGRA;
    static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");
    // In a little-endian word red is the lowest byte and alpha the highest. Bytes 10 20 30 00
    // (hex) load as 0x00302010 and become 0xFF302010; for BGRA the word becomes 0xFF102030, stored
    // as 30 20 10 FF.
    const auto shown = [bgra](std::uint32_t rgba) {
        rgba |= 0xFF000000u;
        return bgra ? withRedAndBlueSwapped(rgba) : rgba;
    };
    // The <= matters for odd heights. With 5 rows the pairs are (0,4), (1,3) and (2,2); the middle
    // row is paired with itself so that it too gets its alpha and byte order. Both words are read
    // before either is written, so it is converted just once.
    for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
        std::uint8_t* upper = pixels.data() + static_cast<std::size_t>(top) * rowBytes;
        std::uint8_t* lower = pixels.data() + static_cast<std::size_t>(bottom) * rowBytes;
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            std::uint32_t a, b;
            std::memcpy(&a, upper + x, 4);
            std::memcpy(&b, lower + x, 4);
            a = shown(a);
            b = shown(b);
            std::memcpy(upper + x, &b, 4);
            std::memcpy(lower + x, &a, 4);
        }
    }
    // A copy, so a presenter that replaces itself does not destroy the function it runs in.
    const Presenter presenter = presenter_;
    if (!bgra) {
        presenter(ardeno::Bitmap::rgba(width, height, std::move(pixels)));
        return;
    }
    // Describes the same bytes as 32-bit little-endian words whose top byte is skipped, which is
    // B, G, R, then the unused alpha in memory.
    ardeno::BitmapLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bytesPerRow = rowBytes;
    layout.alphaInfo = ardeno::AlphaInfo::NoneSkipFirst;
    layout.byteOrder = ardeno::ByteOrder::Little32;
    presenter(ardeno::Bitmap(layout, std::move(pixels)));
}

// Geometry -------------------------------------------------------------------------------------

void PrismelView::recalculateViewGeometry() {
    dispatchSyncOnProcessingQueue([&] {
        ++geometryRecalculations_;
        const Size b = bounds();
        // Without an input size (a removed source) or a size of its own there is nothing to fit:
        // an empty quad rather than one of NaNs.
        if (!hasArea(b) || !hasArea(inputImageSize_)) {
            // Four equal corners make triangles without area, so the draw shows only the
            // background colour.
            imageVertices_.fill(0);
            return;
        }
        const Size fit = fitInside(inputImageSize_, b);
        double widthScaling = 1.0, heightScaling = 1.0;
        // For a 1920x1080 input in a 400x400 view, fit is 400x225. aspectFit gives scalings of 1
        // and 0.5625, leaving bars above and below; aspectFill gives 400/225 = 1.78 and 1, so the
        // sides fall outside the clip range and are cut off.
        switch (fillMode_.load()) {
            case aspectFit:
                widthScaling = fit.width / b.width;
                heightScaling = fit.height / b.height;
                break;
            case aspectFill:
                widthScaling = b.height / fit.height;
                heightScaling = b.width / fit.width;
                break;
            default:
                break;  // stretch, and any unknown mode
        }
        const auto sx = static_cast<GLfloat>(widthScaling), sy = static_cast<GLfloat>(heightScaling);
        // Corners in triangle strip order: bottom left, bottom right, top left, top right. The
        // texture coordinate rows follow the same order, so changing one means changing the other.
        imageVertices_ = {-sx, -sy, sx, -sy, -sx, sy, sx, sy};
    });
}

// Each row holds an (s, t) pair for each corner of the quad, and the enum's numeric value picks
// the row, so the row order must follow the enum. Unknown values use row 0. The table is static,
// so the returned pointer stays valid for the draw.
const GLfloat* PrismelView::textureCoordinatesForRotation(PrismelInputRotation rotationMode) {
    static const GLfloat coordinates[8][8] = {
        {0, 1, 1, 1, 0, 0, 1, 0},  // noRotation
        {0, 0, 0, 1, 1, 0, 1, 1},  // rotateLeft
        {1, 1, 1, 0, 0, 1, 0, 0},  // rotateRight
        {0, 0, 1, 0, 0, 1, 1, 1},  // flipVertical
        {1, 1, 0, 1, 1, 0, 0, 0},  // flipHorizontal
        {1, 0, 1, 1, 0, 0, 0, 1},  // rotateRightFlipVertical
        {0, 1, 0, 0, 1, 1, 1, 0},  // rotateRightFlipHorizontal
        {1, 0, 0, 0, 1, 1, 0, 1},  // rotate180
    };
    const int mode = static_cast<int>(rotationMode);
    return coordinates[(mode >= 1 && mode <= 7) ? mode : 0];
}

// PrismelInput ---------------------------------------------------------------------------------

void PrismelView::newFrameReadyAtTime(FrameTime, int) {
    dispatchSyncOnProcessingQueue([&] {
        // A frame announced without a framebuffer has nothing to show.
        if (!inputFramebufferForDisplay_) return;
        // The program must be active before the uniform is set below, because glUniform1i acts on
        // the current program.
        PrismelContext::setActiveShaderProgram(displayProgram_);
        setDisplayFramebuffer();
        if (displayFramebuffer_) {
            glClearColor(backgroundColorRed_, backgroundColorGreen_, backgroundColorBlue_,
                         backgroundColorAlpha_);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

            glActiveTexture(GL_TEXTURE4);
            glBindTexture(GL_TEXTURE_2D, inputFramebufferForDisplay_->texture());
            // The value is the texture unit's number and must match the GL_TEXTURE4 activated
            // above.
            glUniform1i(displayInputTextureUniform_, 4);

            glEnableVertexAttribArray(static_cast<GLuint>(displayPositionAttribute_));
            glEnableVertexAttribArray(static_cast<GLuint>(displayTextureCoordinateAttribute_));
            // These pointers refer to client memory that GL reads during glDrawArrays, so the
            // vertices must not change before that call; keeping writes to them on the queue
            // ensures this.
            glVertexAttribPointer(static_cast<GLuint>(displayPositionAttribute_), 2, GL_FLOAT, GL_FALSE, 0,
                                  imageVertices_.data());
            glVertexAttribPointer(static_cast<GLuint>(displayTextureCoordinateAttribute_), 2, GL_FLOAT,
                                  GL_FALSE, 0, textureCoordinatesForRotation(inputRotation_));
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

            presentFramebuffer();
        }
        // Also reached when there was no framebuffer to draw into, so an undrawable frame still
        // gives its lock back. It comes after presenting, so the input stays locked for the whole
        // draw.
        releaseInputFramebuffer();
    });
}

void PrismelView::setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer, int) {
    dispatchSyncOnProcessingQueue([&] {
        // A frame replaced before it was drawn gives its lock back, or it never returns to the pool.
        releaseInputFramebuffer();
        inputFramebufferForDisplay_ = newInputFramebuffer;
        // Records whether lock() reported taking a lock, so the release gives back only that one.
        // A null framebuffer leaves the flag false and the next frame draws nothing.
        inputFramebufferLocked_ = inputFramebufferForDisplay_ && inputFramebufferForDisplay_->lock();
    });
}

void PrismelView::setInputSize(Size newSize, int) {
    dispatchSyncOnProcessingQueue([&] {
        Size rotatedSize = newSize;
        // Uses the rotation stored at this moment, so the rotation has to be set before the size.
        // With a rotation that swaps the sides, 1920x1080 is kept as 1080x1920.
        if (rotationSwapsWidthAndHeight(inputRotation_)) rotatedSize = {newSize.height, newSize.width};
        if (rotatedSize != inputImageSize_) {
            inputImageSize_ = rotatedSize;
            recalculateViewGeometry();
        }
    });
}

void PrismelView::setInputRotation(PrismelInputRotation newInputRotation, int) {
    // Only stores the value: the next draw picks its texture coordinates from it, while the stored
    // input size and the quad stay as they are.
    dispatchSyncOnProcessingQueue([&] { inputRotation_ = newInputRotation; });
}

Size PrismelView::maximumOutputSize() {
    const Size b = bounds();
    return {b.width * contentScaleFactor_, b.height * contentScaleFactor_};
}

// Properties -----------------------------------------------------------------------------------

void PrismelView::setFillMode(PrismelFillMode newValue) {
    // The mode is atomic so that fillMode() can read it from any thread, but it is written on the
    // queue so that the quad is recomputed before another frame is drawn.
    dispatchSyncOnProcessingQueue([&] {
        if (fillMode_ == newValue) return;
        fillMode_ = newValue;
        recalculateViewGeometry();
    });
}

Size PrismelView::sizeInPixels() {
    Size recorded;
    dispatchSyncOnProcessingQueue([&] { recorded = sizeInPixels_; });
    // The fallback is the bounds times the scale without rounding, so it may be fractional where
    // the recorded size is whole pixels.
    return recorded.isZero() ? maximumOutputSize() : recorded;
}

void PrismelView::setBackgroundColorRed(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    // All four components change between frames, never within one. Nothing is redrawn here; the
    // next frame's clear uses them.
    dispatchSyncOnProcessingQueue([&] {
        backgroundColorRed_ = r;
        backgroundColorGreen_ = g;
        backgroundColorBlue_ = b;
        backgroundColorAlpha_ = a;
    });
}

namespace {
template <typename T>
T readOnQueue(const T& field) {
    // The field is passed by reference and copied inside the task, so the read happens on the
    // queue after work already waiting there. The caller gets a snapshot that may be out of date
    // once later tasks run.
    T value{};
    dispatchSyncOnProcessingQueue([&] { value = field; });
    return value;
}
}  // namespace

PrismelInputRotation PrismelView::inputRotation() { return readOnQueue(inputRotation_); }
Size PrismelView::inputImageSize() { return readOnQueue(inputImageSize_); }
std::array<GLfloat, 8> PrismelView::imageVertices() { return readOnQueue(imageVertices_); }
Size PrismelView::boundsSizeAtFrameBufferEpoch() { return readOnQueue(boundsSizeAtFrameBufferEpoch_); }
GLuint PrismelView::displayFramebuffer() { return readOnQueue(displayFramebuffer_); }
GLuint PrismelView::displayRenderbuffer() { return readOnQueue(displayRenderbuffer_); }
std::uint64_t PrismelView::geometryRecalculationCount() { return readOnQueue(geometryRecalculations_); }

}  // namespace prismel
