#include "app/ProgressOverlay.h"

#include "platform/MainQueue.h"

namespace ardeno {

ProgressOverlay::~ProgressOverlay() {
    if (worker_.joinable()) worker_.join();
}

bool ProgressOverlay::showWhileExecuting(std::function<void()> task, std::function<void()> finished) {
    std::unique_lock lock(mutex_);
    if (visible_.load()) return false;
    if (worker_.joinable()) worker_.join();
    visible_ = true;
    worker_ = std::thread([this, task = std::move(task), finished = std::move(finished)] {
        task();
        auto& main = MainQueue::current();
        {
            std::lock_guard done(mutex_);
            visible_ = false;
        }
        if (finished) main.post(finished);
        hidden_.notify_all();
    });
    return true;
}

void ProgressOverlay::waitUntilHidden() {
    std::unique_lock lock(mutex_);
    hidden_.wait(lock, [this] { return !visible_.load(); });
}

}  // namespace ardeno
