// The pool of idle framebuffers, keyed by size and texture options and reused last-in first-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PrismelFramebuffer.h"

namespace prismel {

class PrismelContext;

class PrismelFramebufferCache {
public:
    explicit PrismelFramebufferCache(PrismelContext* context);
    ~PrismelFramebufferCache();
    PrismelFramebufferCache(const PrismelFramebufferCache&) = delete;
    PrismelFramebufferCache& operator=(const PrismelFramebufferCache&) = delete;

    // A framebuffer of exactly that kind, locked once for the caller.
    PrismelFramebufferPtr fetchFramebufferForSize(Size framebufferSize,
                                                  const GPUTextureOptions& textureOptions, bool onlyTexture);
    PrismelFramebufferPtr fetchFramebufferForSize(Size framebufferSize, bool onlyTexture);
    void returnFramebufferToCache(const PrismelFramebufferPtr& framebuffer);
    // Drops every idle framebuffer; the low-memory warning calls this (and lets go of the idle
    // readback buffers too).
    void purgeAllUnassignedFramebuffers();

    // Idle framebuffers of at least this many bytes (full-resolution work, not screen previews)
    // go back once they have been idle for the delay: a render or an effect reuses them between
    // its passes, and they do not stay for the life of the process.
    static constexpr std::size_t kDefaultLargeFramebufferBytes = std::size_t{16} << 20;
    static constexpr std::chrono::milliseconds kDefaultLargeFramebufferIdleDelay{1500};
    void setLargeFramebufferPolicy(std::size_t minimumBytes, std::chrono::milliseconds idleDelay);
    void addFramebufferToActiveImageCaptureList(const PrismelFramebufferPtr& framebuffer);
    void removeFramebufferFromActiveImageCaptureList(const PrismelFramebufferPtr& framebuffer);

    static std::string hashForSize(Size size, const GPUTextureOptions& textureOptions, bool onlyTexture);

    // For tests and diagnostics, read on the processing queue.
    std::size_t idleFramebufferCount();
    int typeCount(const std::string& lookupKey);

private:
    using Clock = std::chrono::steady_clock;
    struct IdleFramebuffer {
        PrismelFramebufferPtr framebuffer;
        std::string lookupKey;
        int slot = 0;
        Clock::time_point returnedAt;
    };
    bool isLarge(const PrismelFramebuffer& framebuffer) const;
    void scheduleTrim(Clock::time_point due);
    void runTrimTimer();
    void trimIdleLargeFramebuffers();  // on the queue

    PrismelContext* context_;
    std::map<std::string, IdleFramebuffer> framebufferCache_;
    std::map<std::string, int> framebufferTypeCounts_;
    std::vector<PrismelFramebufferPtr> activeImageCaptureList_;
    int memoryWarningObserver_ = 0;

    // Read on the queue, set by the policy setter through the queue.
    std::size_t largeFramebufferBytes_ = kDefaultLargeFramebufferBytes;
    std::chrono::milliseconds largeFramebufferIdleDelay_ = kDefaultLargeFramebufferIdleDelay;
    // The trim timer: one thread, started with the first large framebuffer filed idle.
    std::mutex timerMutex_;
    std::condition_variable timerWake_;
    std::optional<Clock::time_point> trimDue_;
    bool timerStopping_ = false;
    std::thread timer_;
};

}  // namespace prismel
