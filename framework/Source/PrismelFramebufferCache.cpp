#include "PrismelFramebufferCache.h"

#include <algorithm>
#include <charconv>

#include "PrismelContext.h"
#include "platform/Assert.h"

namespace prismel {

PrismelFramebufferCache::PrismelFramebufferCache(PrismelContext* context) : context_(context) {}

namespace {

// One decimal, always with a point: printf's %.1f follows the process locale, and the GTK
// application runs under the user's, where a decimal comma would change every key's form.
void appendOneDecimal(std::string& text, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    text.append(buffer, result.ptr);
}

}  // namespace

std::string PrismelFramebufferCache::hashForSize(Size size, const GPUTextureOptions& o, bool onlyTexture) {
    std::string key;
    appendOneDecimal(key, size.width);
    key += 'x';
    appendOneDecimal(key, size.height);
    const GLenum options[] = {o.minFilter, o.magFilter, o.wrapS, o.wrapT, o.internalFormat, o.format, o.type};
    for (std::size_t i = 0; i < std::size(options); ++i) {
        key += i == 0 ? '-' : ':';
        key += std::to_string(static_cast<int>(options[i]));
    }
    if (onlyTexture) key += "-NOFB";
    return key;
}

PrismelFramebufferPtr PrismelFramebufferCache::fetchFramebufferForSize(
    Size framebufferSize, const GPUTextureOptions& textureOptions, bool onlyTexture) {
    PrismelFramebufferPtr framebuffer;
    dispatchSyncOnContextQueue(context_, [&] {
        const std::string key = hashForSize(framebufferSize, textureOptions, onlyTexture);
        auto countIt = framebufferTypeCounts_.find(key);
        const int n = countIt == framebufferTypeCounts_.end() ? 0 : countIt->second;
        if (n >= 1) {
            int slot = n - 1;
            for (; slot >= 0; --slot) {
                auto it = framebufferCache_.find(key + "-" + std::to_string(slot));
                if (it != framebufferCache_.end()) {
                    framebuffer = std::move(it->second);
                    framebufferCache_.erase(it);
                    break;
                }
            }
            framebufferTypeCounts_[key] = std::max(slot, 0);
        }
        if (!framebuffer)
            framebuffer = std::make_shared<PrismelFramebuffer>(framebufferSize, textureOptions, onlyTexture);
    });
    framebuffer->lock();
    return framebuffer;
}

PrismelFramebufferPtr PrismelFramebufferCache::fetchFramebufferForSize(Size framebufferSize,
                                                                       bool onlyTexture) {
    return fetchFramebufferForSize(framebufferSize, GPUTextureOptions{}, onlyTexture);
}

void PrismelFramebufferCache::returnFramebufferToCache(const PrismelFramebufferPtr& framebuffer) {
    framebuffer->clearAllLocks();
    dispatchAsyncOnContextQueue(context_, [this, framebuffer] {
        const std::string key = hashForSize(framebuffer->size(), framebuffer->textureOptions(),
                                            framebuffer->missingFramebuffer());
        int& n = framebufferTypeCounts_[key];
        framebufferCache_[key + "-" + std::to_string(n)] = framebuffer;
        ++n;
    });
}

void PrismelFramebufferCache::purgeAllUnassignedFramebuffers() {
    dispatchAsyncOnContextQueue(context_, [this] {
        framebufferCache_.clear();
        framebufferTypeCounts_.clear();
    });
}

void PrismelFramebufferCache::addFramebufferToActiveImageCaptureList(
    const PrismelFramebufferPtr& framebuffer) {
    dispatchAsyncOnContextQueue(context_,
                                [this, framebuffer] { activeImageCaptureList_.push_back(framebuffer); });
}

void PrismelFramebufferCache::removeFramebufferFromActiveImageCaptureList(
    const PrismelFramebufferPtr& framebuffer) {
    dispatchAsyncOnContextQueue(context_,
                                [this, framebuffer] { std::erase(activeImageCaptureList_, framebuffer); });
}

std::size_t PrismelFramebufferCache::idleFramebufferCount() {
    std::size_t n = 0;
    dispatchSyncOnContextQueue(context_, [&] { n = framebufferCache_.size(); });
    return n;
}

int PrismelFramebufferCache::typeCount(const std::string& lookupKey) {
    int n = 0;
    dispatchSyncOnContextQueue(context_, [&] {
        auto it = framebufferTypeCounts_.find(lookupKey);
        n = it == framebufferTypeCounts_.end() ? 0 : it->second;
    });
    return n;
}

}  // namespace prismel
