/*
 * Recycles idle framebuffers, so that a request for a size and set of texture options seen before
 * can reuse a GL object instead of making one. A return files the framebuffer under its key plus a
 * slot number; a fetch takes the highest filled slot of that key and hands it out locked. The maps
 * and the size policy have no mutex, because they are used on the context queue alone. The timer
 * thread, guarded by timerMutex_, only decides when to queue a trim, which drops large
 * framebuffers left idle too long.
 */
#include "PrismelFramebufferCache.h"

#include <algorithm>
#include <charconv>

#include "PrismelContext.h"
#include "platform/Assert.h"
#include "platform/LowMemoryMonitor.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace prismel {

PrismelFramebufferCache::PrismelFramebufferCache(PrismelContext* context) : context_(context) {
    memoryWarningObserver_ = ardeno::LowMemoryMonitor::subscribe([this] {
        purgeAllUnassignedFramebuffers();
        ardeno::releaseIdlePixelBuffers();
    });
}

PrismelFramebufferCache::~PrismelFramebufferCache() {
    ardeno::LowMemoryMonitor::unsubscribe(memoryWarningObserver_);
    {
        // The flag changes under the mutex so that the timer thread cannot test it, miss the
        // notification and then sleep on; the join below must finish before the mutex and
        // condition variable are destroyed.
        std::lock_guard lock(timerMutex_);
        timerStopping_ = true;
    }
    timerWake_.notify_all();
    if (timer_.joinable()) timer_.join();
}

namespace {

// One decimal, always with a point: printf's %.1f follows the process locale, and the GTK
// application runs under the user's, where a decimal comma would change every key's form.
void appendOneDecimal(std::string& text, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    text.append(buffer, result.ptr);
}

}  // namespace

// Framebuffers with equal keys are treated as interchangeable, so whatever tells two kinds apart
// must go in. A texture-only request for 640 by 480 gives 640.0x480.0, a dash, the seven option
// numbers joined by colons, then -NOFB.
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
            // A trim can leave gaps below the count, hence the walk downwards. If only slot 2 is
            // left and the count is 3, this fetch takes slot 2 and sets the count to 2; the next
            // one misses 1 and 0, ends at -1, stores 0 and makes a new framebuffer.
            for (; slot >= 0; --slot) {
                auto it = framebufferCache_.find(key + "-" + std::to_string(slot));
                if (it != framebufferCache_.end()) {
                    framebuffer = std::move(it->second.framebuffer);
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
        // This must rebuild the key used by the fetch, so missingFramebuffer() has to match the
        // onlyTexture asked for then; otherwise the framebuffer is filed where its own kind is not
        // looked for.
        const std::string key = hashForSize(framebuffer->size(), framebuffer->textureOptions(),
                                            framebuffer->missingFramebuffer());
        int& n = framebufferTypeCounts_[key];
        const Clock::time_point now = Clock::now();
        framebufferCache_[key + "-" + std::to_string(n)] = IdleFramebuffer{framebuffer, key, n, now};
        ++n;
        if (isLarge(*framebuffer)) scheduleTrim(now + largeFramebufferIdleDelay_);
    });
}

void PrismelFramebufferCache::purgeAllUnassignedFramebuffers() {
    dispatchAsyncOnContextQueue(context_, [this] {
        // Entries and counts go together, since a count without entries would only send fetches
        // through empty slots. Framebuffers in use are not in the map and are untouched.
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

void PrismelFramebufferCache::setLargeFramebufferPolicy(std::size_t minimumBytes,
                                                        std::chrono::milliseconds idleDelay) {
    dispatchSyncOnContextQueue(context_, [&] {
        largeFramebufferBytes_ = minimumBytes;
        largeFramebufferIdleDelay_ = idleDelay;
    });
}

bool PrismelFramebufferCache::isLarge(const PrismelFramebuffer& framebuffer) const {
    // Counts four bytes a pixel whatever the format. At the default limit 2048 by 2048 is exactly
    // 16 MiB and so large, while 1920 by 1080, about 8.3 million bytes, is not.
    const auto bytes = static_cast<std::size_t>(framebuffer.size().width) *
                       static_cast<std::size_t>(framebuffer.size().height) * 4;
    return bytes >= largeFramebufferBytes_;
}

void PrismelFramebufferCache::scheduleTrim(Clock::time_point due) {
    std::lock_guard lock(timerMutex_);
    // Only the earliest due time is kept; trimIdleLargeFramebuffers works out the later ones
    // itself. The notification makes a sleeping timer thread read the new time.
    if (!trimDue_ || due < *trimDue_) trimDue_ = due;
    if (!timer_.joinable()) timer_ = std::thread([this] { runTrimTimer(); });
    timerWake_.notify_all();
}

void PrismelFramebufferCache::runTrimTimer() {
    std::unique_lock lock(timerMutex_);
    while (!timerStopping_) {
        if (!trimDue_) {
            timerWake_.wait(lock);
            continue;
        }
        if (Clock::now() < *trimDue_) {
            timerWake_.wait_until(lock, *trimDue_);
            continue;
        }
        // Cleared before the trim is queued, so that a due time the trim sets is not wiped out.
        // The mutex is released for the dispatch because the trim takes it again in scheduleTrim.
        trimDue_.reset();
        lock.unlock();
        dispatchAsyncOnContextQueue(context_, [this] { trimIdleLargeFramebuffers(); });
        lock.lock();
    }
}

void PrismelFramebufferCache::trimIdleLargeFramebuffers() {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> nextDue;
    bool dropped = false;
    for (auto it = framebufferCache_.begin(); it != framebufferCache_.end();) {
        const IdleFramebuffer& idle = it->second;
        if (!isLarge(*idle.framebuffer)) {
            ++it;
        } else if (now - idle.returnedAt >= largeFramebufferIdleDelay_) {
            it = framebufferCache_.erase(it);
            dropped = true;
        } else {
            const Clock::time_point due = idle.returnedAt + largeFramebufferIdleDelay_;
            if (!nextDue || due < *nextDue) nextDue = due;
            ++it;
        }
    }
    // Comes before the early return, so large framebuffers not yet due get another pass even if
    // this one dropped nothing. With a 1500 ms delay and returns at 0 and 1000 ms, the pass at
    // 1500 drops the first and schedules 2500 for the second.
    if (nextDue) scheduleTrim(*nextDue);
    if (!dropped) return;
    // Each kind counts up to its highest slot still filed, so returns keep to free slots.
    std::map<std::string, int> counts;
    // If slots 0 and 2 remain, the count becomes 3, not 2; with 2 the next return would overwrite
    // the framebuffer in slot 2.
    for (const auto& [entryKey, idle] : framebufferCache_)
        counts[idle.lookupKey] = std::max(counts[idle.lookupKey], idle.slot + 1);
    framebufferTypeCounts_ = std::move(counts);
#if defined(__GLIBC__)
    // Texture storage below the allocator's mmap threshold lives on its heap; hand the freed
    // pages back so the process's resident size falls with the pool.
    malloc_trim(0);
#endif
}

std::size_t PrismelFramebufferCache::idleFramebufferCount() {
    std::size_t n = 0;
    dispatchSyncOnContextQueue(context_, [&] { n = framebufferCache_.size(); });
    return n;
}

// Gives the slot the next return will take, which exceeds the number of idle framebuffers when a
// trim has left gaps.
int PrismelFramebufferCache::typeCount(const std::string& lookupKey) {
    int n = 0;
    dispatchSyncOnContextQueue(context_, [&] {
        auto it = framebufferTypeCounts_.find(lookupKey);
        n = it == framebufferTypeCounts_.end() ? 0 : it->second;
    });
    return n;
}

}  // namespace prismel
