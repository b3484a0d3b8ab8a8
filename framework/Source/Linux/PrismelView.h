// The on-screen end of a chain. Without a window system there is no surface to render into, so
// the view renders into its own display framebuffer (a framebuffer object with a colour
// renderbuffer of the view's pixel size); presenting reads that renderbuffer back and hands the
// frame to the presenter, a callback set by whoever shows it (the GTK widget, or a test).
#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "GLProgram.h"
#include "PrismelInput.h"
#include "PrismelTypes.h"
#include "platform/Image.h"

namespace prismel {

enum PrismelFillMode : std::int32_t {
    stretch = 0,     // the image fills the view, aspect ignored
    aspectFit = 1,   // the whole image, letterboxed
    aspectFill = 2,  // the view filled, the image cropped
};

class PrismelView : public PrismelInput {
public:
    // Receives every presented frame, row 0 at the top of the view as a person sees it, in the
    // presenter's byte order at the view's pixel size, with alpha 255 (the surface is opaque): RGBA,
    // or B, G, R, A (32-bit little-endian, alpha skipped) for a toolkit that draws in that order.
    // Called on the processing queue, inside the draw: copy what is needed and post the rest to the
    // main thread (dispatchAsyncOnMainThread), never wait for it; calling back into the engine from
    // it is allowed.
    using Presenter = std::function<void(const ardeno::Bitmap&)>;

    // frame: the view's bounds size in points; contentScaleFactor: pixels per point (the screen's
    // scale). A view of zero size gets its display framebuffer on its first layout or frame.
    explicit PrismelView(Size frame, double contentScaleFactor = 1.0);
    ~PrismelView() override;
    PrismelView(const PrismelView&) = delete;
    PrismelView& operator=(const PrismelView&) = delete;

    // PrismelInput
    void newFrameReadyAtTime(FrameTime frameTime, int textureIndex) override;
    void setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer, int textureIndex) override;
    int nextAvailableTextureIndex() override { return 0; }
    void setInputSize(Size newSize, int textureIndex) override;
    void setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) override;
    Size maximumOutputSize() override;
    void endProcessing() override {}
    bool shouldIgnoreUpdatesToThisTarget() const override { return false; }
    bool enabled() const override { return enabled_; }
    bool wantsMonochromeInput() override { return false; }
    void setCurrentlyReceivingMonochromeInput(bool) override {}

    // The platform view's part: the bounds change first, and the layout pass that follows
    // re-makes the display framebuffer at the new size.
    void setBounds(Size bounds);
    Size bounds() const;
    double contentScaleFactor() const { return contentScaleFactor_; }
    void layoutSubviews();

    enum class PresentedOrder { RGBA, BGRA };
    void setPresenter(Presenter presenter, PresentedOrder order = PresentedOrder::RGBA);

    PrismelFillMode fillMode() const { return fillMode_; }
    void setFillMode(PrismelFillMode newValue);
    std::uint32_t aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(std::uint32_t v) { aspectRatio_ = v; }
    void setEnabled(bool v) { enabled_ = v; }
    // The display renderbuffer's pixel size, or the maximum output size while there is none.
    Size sizeInPixels();
    void setBackgroundColorRed(GLfloat redComponent, GLfloat greenComponent, GLfloat blueComponent,
                               GLfloat alphaComponent);

    // The view's own table: the filter table with rows run bottom-up, as on screen.
    static const GLfloat* textureCoordinatesForRotation(PrismelInputRotation rotationMode);

    // All on the processing queue.
    void createDisplayFramebuffer();
    void destroyDisplayFramebuffer();
    void setDisplayFramebuffer();
    void presentFramebuffer();
    void recalculateViewGeometry();

    // State, read on the processing queue so a frame in flight is never seen half-changed.
    PrismelInputRotation inputRotation();
    Size inputImageSize();
    std::array<GLfloat, 8> imageVertices();
    Size boundsSizeAtFrameBufferEpoch();
    GLuint displayFramebuffer();
    GLuint displayRenderbuffer();
    // How many times the quad has been recomputed: it must change only with the input size, the
    // fill mode or the view size, never per frame.
    std::uint64_t geometryRecalculationCount();

private:
    Size pixelSizeForBounds(Size bounds) const;
    void releaseInputFramebuffer();

    const double contentScaleFactor_;
    mutable std::mutex boundsMutex_;  // the platform side sets bounds; the queue reads them
    Size bounds_;

    PrismelInputRotation inputRotation_ = noRotation;
    PrismelFramebufferPtr inputFramebufferForDisplay_;
    // Whether the view took a lock on it: a picture's texture is held without one, and the view
    // must never give back a lock it did not take.
    bool inputFramebufferLocked_ = false;
    GLuint displayRenderbuffer_ = 0;
    GLuint displayFramebuffer_ = 0;
    GLProgram* displayProgram_ = nullptr;
    GLint displayPositionAttribute_ = 0;
    GLint displayTextureCoordinateAttribute_ = 0;
    GLint displayInputTextureUniform_ = 0;
    Size inputImageSize_;
    std::array<GLfloat, 8> imageVertices_{};
    GLfloat backgroundColorRed_ = 0, backgroundColorGreen_ = 0, backgroundColorBlue_ = 0,
            backgroundColorAlpha_ = 1;
    Size boundsSizeAtFrameBufferEpoch_;
    Size sizeInPixels_;
    std::atomic<bool> enabled_{true};
    std::atomic<PrismelFillMode> fillMode_{aspectFit};
    std::atomic<std::uint32_t> aspectRatio_{0};
    Presenter presenter_;
    PresentedOrder presentedOrder_ = PresentedOrder::RGBA;
    std::uint64_t geometryRecalculations_ = 0;
};

using PrismelViewPtr = std::shared_ptr<PrismelView>;

}  // namespace prismel
