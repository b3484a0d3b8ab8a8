/*
 * Keeps one process-wide main queue and provides RunLoop, a mutex-guarded task list that any
 * thread may post to. Tasks run in posting order on whichever thread calls runPending or runUntil.
 */
#include "platform/MainQueue.h"

#include <atomic>

namespace ardeno {

namespace {
std::atomic<MainQueue*> installed{nullptr};
}

MainQueue& MainQueue::current() {
    if (MainQueue* q = installed.load()) return *q;
    static RunLoop fallback;  // made by the first caller, which then counts as the main thread
    MainQueue* expected = nullptr;
    // Takes effect only if the slot is still null, so a queue installed meanwhile wins.
    installed.compare_exchange_strong(expected, &fallback);
    return *installed.load();
}

void MainQueue::install(MainQueue* queue) { installed.store(queue); }

RunLoop::RunLoop() : owner_(std::this_thread::get_id()) {}

void RunLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

int RunLoop::runPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Tasks run after the lock is released, so they can post; what they post waits for the
        // next call.
        batch.swap(tasks_);
    }
    for (auto& t : batch) t();
    return static_cast<int>(batch.size());
}

void RunLoop::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // The 10 ms limit lets done() be checked again even when nothing is posted.
            cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !tasks_.empty(); });
            if (tasks_.empty()) continue;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace ardeno
