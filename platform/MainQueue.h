// The main queue: where screens run and where dispatchSyncOnMainThread sends its work. The GUI
// backs it with the GLib main context; tests and the command line with a RunLoop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ardeno {

class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual bool isMainThread() const = 0;
    // Queues a task to run on the main thread; returns at once.
    virtual void post(std::function<void()> task) = 0;

    // The process's main queue. Until one is installed, a RunLoop owned by the first thread that
    // asks is used.
    static MainQueue& current();
    static void install(MainQueue* queue);
};

// A minimal run loop: the thread that made it is the main thread; it runs queued tasks when it
// calls runPending() or runUntil().
class RunLoop final : public MainQueue {
public:
    RunLoop();
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }
    void post(std::function<void()> task) override;
    // Runs the tasks queued so far; returns how many ran.
    int runPending();
    // Runs tasks as they arrive until the predicate holds (checked after each task and wake-up).
    void runUntil(const std::function<bool()>& done);

private:
    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace ardeno
