// The modal progress overlay: blocks the screen, runs one long task on a worker thread, and
// tells its observers when it shows and when it has gone. While a task runs no second one starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/Widgets.h"

namespace ardeno {

class ProgressOverlay {
public:
    ProgressOverlay() = default;
    ~ProgressOverlay();
    ProgressOverlay(const ProgressOverlay&) = delete;
    ProgressOverlay& operator=(const ProgressOverlay&) = delete;

    // Shows the overlay and runs task on a worker thread; `finished` runs on the main queue when
    // it has ended, and the overlay hides once it has run. Returns false (and runs nothing) while
    // the overlay is still shown.
    bool showWhileExecuting(std::function<void()> task, std::function<void()> finished = nullptr);
    bool visible() const { return visible_.load(); }
    // Told on the main thread as the overlay shows and once it has gone (after `finished`).
    Observable busyChanged;
    // Blocks until the running task (if any) has ended and its `finished` has been queued.
    void waitUntilHidden();
    // The spinner restarts when the program becomes active again.
    void restartSpinner() { ++spinnerRestarts_; }
    int spinnerRestarts() const { return spinnerRestarts_; }

private:
    void tellBusyChanged();
    std::atomic<bool> visible_{false};
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::condition_variable hidden_;
    std::thread worker_;
    int spinnerRestarts_ = 0;
    // Ends posted after the overlay has gone are not told.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace ardeno
