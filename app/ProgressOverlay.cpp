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
    running_ = true;
    worker_ = std::thread([this, task = std::move(task), finished = std::move(finished)] {
        task();
        auto& main = MainQueue::current();
        {
            std::lock_guard done(mutex_);
            running_ = false;
            // With a `finished`, the overlay stays up until it has changed the screen on the main
            // thread, so nobody sees the screen between the task's end and its result.
            if (!finished) visible_ = false;
        }
        std::weak_ptr<char> alive = alive_;
        main.post([this, finished, alive] {
            if (finished) {
                finished();
                visible_ = false;
            }
            if (alive.lock()) busyChanged.notifyObservers();
        });
        hidden_.notify_all();
    });
    lock.unlock();
    tellBusyChanged();
    return true;
}

void ProgressOverlay::tellBusyChanged() {
    auto& main = MainQueue::current();
    if (main.isMainThread()) {
        busyChanged.notifyObservers();
        return;
    }
    main.post([this, alive = std::weak_ptr<char>(alive_)] {
        if (alive.lock()) busyChanged.notifyObservers();
    });
}

void ProgressOverlay::waitUntilHidden() {
    std::unique_lock lock(mutex_);
    hidden_.wait(lock, [this] { return !running_.load(); });
}

}  // namespace ardeno
