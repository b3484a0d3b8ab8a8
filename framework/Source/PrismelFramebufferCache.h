// The pool of idle framebuffers, keyed by size and texture options and reused last-in first-out.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "PrismelFramebuffer.h"

namespace prismel {

class PrismelContext;

class PrismelFramebufferCache {
public:
    explicit PrismelFramebufferCache(PrismelContext* context);

    // A framebuffer of exactly that kind, locked once for the caller.
    PrismelFramebufferPtr fetchFramebufferForSize(Size framebufferSize, const GPUTextureOptions& textureOptions,
                                                  bool onlyTexture);
    PrismelFramebufferPtr fetchFramebufferForSize(Size framebufferSize, bool onlyTexture);
    void returnFramebufferToCache(const PrismelFramebufferPtr& framebuffer);
    // Drops every idle framebuffer; the low-memory hook calls this.
    void purgeAllUnassignedFramebuffers();
    void addFramebufferToActiveImageCaptureList(const PrismelFramebufferPtr& framebuffer);
    void removeFramebufferFromActiveImageCaptureList(const PrismelFramebufferPtr& framebuffer);

    static std::string hashForSize(Size size, const GPUTextureOptions& textureOptions, bool onlyTexture);

    // For tests and diagnostics, read on the processing queue.
    std::size_t idleFramebufferCount();
    int typeCount(const std::string& lookupKey);

private:
    PrismelContext* context_;
    std::map<std::string, PrismelFramebufferPtr> framebufferCache_;
    std::map<std::string, int> framebufferTypeCounts_;
    std::vector<PrismelFramebufferPtr> activeImageCaptureList_;
};

}  // namespace prismel
