/*
 * Holds a GL texture, usually with a framebuffer object that draws into it, and counts the locks
 * of its users. Creation, readback and deletion run on the processing queue with the context made
 * current, and the caller waits for them. The last unlock hands the object to the shared cache for
 * reuse, while the GL names are deleted by the destructor. A texture supplied from outside is
 * neither counted nor deleted.
 */
#include "PrismelFramebuffer.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "PrismelContext.h"
#include "PrismelFramebufferCache.h"
#include "platform/Assert.h"

namespace prismel {

namespace {
constexpr const char* kSourceFile = "framework/Source/PrismelFramebuffer";
// Atomic so that the totals can be read from other threads while the queue changes them.
std::atomic<std::int64_t> liveFramebufferObjectCount{0};
std::atomic<std::int64_t> liveTextureCount{0};

// The extension is looked up on the first call and the answer kept, so later readbacks skip the
// query.
bool readsBGRA() {
    static const bool supported = PrismelContext::deviceSupportsOpenGLESExtension("GL_EXT_read_format_bgra");
    return supported;
}

// Turns BGRA pixels into RGBA in place: bytes 10, 20, 30, 40 become 30, 20, 10, 40. A trailing
// partial pixel would be left alone.
void swapRedAndBlue(std::vector<std::uint8_t>& pixels) {
    std::uint8_t* p = pixels.data();
    for (std::size_t i = 0, n = pixels.size() / 4; i < n; ++i, p += 4) {
        std::uint32_t word;
        // Copying through memcpy lets the byte buffer be handled as 32-bit words without breaking
        // alignment or aliasing rules.
        std::memcpy(&word, p, 4);
        word = withRedAndBlueSwapped(word);
        std::memcpy(p, &word, 4);
    }
}
}  // namespace

std::int64_t PrismelFramebuffer::liveFramebufferObjects() { return liveFramebufferObjectCount.load(); }
std::int64_t PrismelFramebuffer::liveTextures() { return liveTextureCount.load(); }

PrismelFramebuffer::PrismelFramebuffer(Size framebufferSize, const GPUTextureOptions& textureOptions,
                                       bool onlyGenerateTexture)
    : missingFramebuffer_(onlyGenerateTexture), size_(framebufferSize), textureOptions_(textureOptions) {
    // A texture-only object gets a name and sampling parameters but no storage, so its user has to
    // upload an image before sampling it.
    if (onlyGenerateTexture) {
        dispatchSyncOnProcessingQueue([this] {
            PrismelContext::useImageProcessingContext();
            generateTexture();
            framebuffer_ = 0;
        });
    } else {
        generateFramebuffer();
    }
}

PrismelFramebuffer::PrismelFramebuffer(Size framebufferSize)
    : PrismelFramebuffer(framebufferSize, GPUTextureOptions{}, false) {}

// Wraps a texture owned elsewhere: lock() returns false, unlock() does nothing, and destruction
// leaves the texture in place.
PrismelFramebuffer::PrismelFramebuffer(Size framebufferSize, GLuint overriddenTexture)
    : texture_(overriddenTexture),
      referenceCountingDisabled_(true),
      missingFramebuffer_(true),
      ownsTexture_(false),
      size_(framebufferSize) {}

PrismelFramebuffer::~PrismelFramebuffer() { destroyFramebuffer(); }

// Must run on the processing queue with the context current. It leaves the new texture bound to
// unit 1.
void PrismelFramebuffer::generateTexture() {
    glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, &texture_);
    ++liveTextureCount;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(textureOptions_.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(textureOptions_.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(textureOptions_.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(textureOptions_.wrapT));
}

void PrismelFramebuffer::generateFramebuffer() {
    dispatchSyncOnProcessingQueue([this] {
        PrismelContext::useImageProcessingContext();
        glGenFramebuffers(1, &framebuffer_);
        ++liveFramebufferObjectCount;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        generateTexture();
        glBindTexture(GL_TEXTURE_2D, texture_);
        const auto& o = textureOptions_;
        // The null data pointer allocates storage with undefined contents, so a pass has to clear
        // or cover the area before it is read.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glInternalFormatFor(o.internalFormat, o.format)),
                     static_cast<GLsizei>(size_.width), static_cast<GLsizei>(size_.height), 0, o.format,
                     o.type, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        // Completeness depends on the format and type chosen, so a combination the driver cannot
        // render to is caught here rather than at the first draw.
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        ARDENO_ASSERT(status == GL_FRAMEBUFFER_COMPLETE, kSourceFile,
                      ardeno::format("Incomplete filter FBO: %d", static_cast<int>(status)));
        glBindTexture(GL_TEXTURE_2D, 0);
    });
}

void PrismelFramebuffer::destroyFramebuffer() {
    // Skips the trip to the queue when there is nothing to delete, as for a wrapped texture with
    // no framebuffer object.
    if (framebuffer_ == 0 && (texture_ == 0 || !ownsTexture_)) return;
    dispatchSyncOnProcessingQueue([this] {
        PrismelContext::useImageProcessingContext();
        if (framebuffer_) {
            glDeleteFramebuffers(1, &framebuffer_);
            --liveFramebufferObjectCount;
            // Zeroing the names makes a repeated call harmless.
            framebuffer_ = 0;
        }
        if (ownsTexture_ && texture_) {
            glDeleteTextures(1, &texture_);
            --liveTextureCount;
            texture_ = 0;
        }
    });
}

// The viewport is set with every bind because it is context state and may still hold the size of
// another framebuffer.
void PrismelFramebuffer::activateFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, static_cast<GLsizei>(size_.width), static_cast<GLsizei>(size_.height));
}

// The result tells the caller whether it now owes an unlock().
bool PrismelFramebuffer::lock() {
    if (referenceCountingDisabled_) return false;
    ++framebufferReferenceCount_;
    return true;
}

void PrismelFramebuffer::unlock() {
    if (referenceCountingDisabled_) return;
    ARDENO_ASSERT(
        framebufferReferenceCount_ > 0, kSourceFile,
        "Tried to overrelease a framebuffer, did you forget to call -useNextFrameForImageCapture before "
        "using -imageFromCurrentFramebuffer?");
    // With one lock for drawing and one for a capture, the count goes 2, 1, 0 and the return
    // happens at the second unlock. shared_from_this() requires the object to be held by a
    // shared_ptr.
    if (--framebufferReferenceCount_ == 0)
        PrismelContext::sharedFramebufferCache().returnFramebufferToCache(shared_from_this());
}

// Uses up one lock, so each call needs a lock taken beforehand, such as the extra one a filter
// takes for a capture.
ardeno::Bitmap PrismelFramebuffer::newCGImageFromFramebufferContents() {
    ARDENO_ASSERT(textureOptions_.internalFormat == GL_RGBA, kSourceFile,
                  "For conversion to a CGImage the output texture format for this filter must be GL_RGBA.");
    ARDENO_ASSERT(textureOptions_.type == GL_UNSIGNED_BYTE, kSourceFile,
                  "For conversion to a CGImage the type of the output texture of this filter must be "
                  "GL_UNSIGNED_BYTE.");
    const int width = static_cast<int>(size_.width), height = static_cast<int>(size_.height);
    // Widening before multiplying keeps large sizes from overflowing int; 640 by 480 needs
    // 1,228,800 bytes.
    std::vector<std::uint8_t> pixels = ardeno::takePixelBuffer(static_cast<std::size_t>(width) * height * 4);
    const bool storedAsBGRA =
        glInternalFormatFor(textureOptions_.internalFormat, textureOptions_.format) == GL_BGRA_EXT;
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        activateFramebuffer();
        // Rows of four-byte pixels already end on a multiple of 4, so GL adds no padding and the
        // buffer size fits exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // A texture stored as BGRA is read as it is stored and turned to RGBA here: the driver's
        // general format conversion costs several times this one swap of red and blue.
        if (storedAsBGRA && readsBGRA()) {
            glReadPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels.data());
            swapRedAndBlue(pixels);
        } else {
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        // Released after the read, since the cache could otherwise hand the framebuffer to another
        // pass that overwrites the pixels.
        unlock();
    });
    return ardeno::Bitmap::rgba(width, height, std::move(pixels));
}

}  // namespace prismel
