// A render target: a GL texture with, as a rule, a framebuffer object bound to it. Shared by an
// explicit lock count on top of shared ownership; at count zero it returns to the pool by itself.
#pragma once

#include <cstdint>
#include <memory>

#include "PrismelTypes.h"
#include "platform/Image.h"

namespace prismel {

class PrismelFramebuffer : public std::enable_shared_from_this<PrismelFramebuffer> {
public:
    PrismelFramebuffer(Size framebufferSize, const GPUTextureOptions& textureOptions,
                       bool onlyGenerateTexture);
    explicit PrismelFramebuffer(Size framebufferSize);
    // Wraps a texture owned by someone else; never deletes it; lock counting disabled.
    PrismelFramebuffer(Size framebufferSize, GLuint overriddenTexture);
    ~PrismelFramebuffer();
    PrismelFramebuffer(const PrismelFramebuffer&) = delete;
    PrismelFramebuffer& operator=(const PrismelFramebuffer&) = delete;

    void activateFramebuffer();
    // True when a lock was taken: with counting disabled nothing is counted, and a holder must
    // then not unlock either (the owner may have re-enabled counting meanwhile).
    bool lock();
    void unlock();
    void clearAllLocks() { framebufferReferenceCount_ = 0; }
    void disableReferenceCounting() { referenceCountingDisabled_ = true; }
    void enableReferenceCounting() { referenceCountingDisabled_ = false; }

    // The contents as straight-alpha RGBA bytes (glReadPixels); releases the capture lock at once.
    ardeno::Bitmap newCGImageFromFramebufferContents();

    // Nested CPU read locks; without pixel buffers there is nothing to lock.
    void lockForReading() {}
    void unlockAfterReading() {}
    void restoreRenderTarget() {}
    std::size_t bytesPerRow() const { return static_cast<std::size_t>(size_.width) * 4; }

    Size size() const { return size_; }
    const GPUTextureOptions& textureOptions() const { return textureOptions_; }
    GLuint texture() const { return texture_; }
    GLuint framebuffer() const { return framebuffer_; }
    bool missingFramebuffer() const { return missingFramebuffer_; }
    bool referenceCountingDisabled() const { return referenceCountingDisabled_; }
    std::uint64_t framebufferReferenceCount() const { return framebufferReferenceCount_; }

    // Live GL framebuffer objects and textures made by this class, for checking the pool stays flat.
    static std::int64_t liveFramebufferObjects();
    static std::int64_t liveTextures();

private:
    void generateTexture();
    void generateFramebuffer();
    void destroyFramebuffer();

    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    std::uint64_t framebufferReferenceCount_ = 0;
    bool referenceCountingDisabled_ = false;
    bool missingFramebuffer_ = false;
    bool ownsTexture_ = true;
    Size size_;
    GPUTextureOptions textureOptions_;
};

using PrismelFramebufferPtr = std::shared_ptr<PrismelFramebuffer>;

}  // namespace prismel
