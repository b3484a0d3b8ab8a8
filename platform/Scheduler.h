// Timers whose tasks run on the main queue: one-shot steps (the self-timer's countdown) and
// repeating ones (the camera's orientation sampler). Tests use a manual clock instead of waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ardeno {

class MainQueue;

class Scheduler {
public:
    using TimerId = std::uint64_t;
    virtual ~Scheduler() = default;
    // Runs the task on the main queue after the interval, then every interval when repeating.
    virtual TimerId schedule(std::chrono::milliseconds interval, std::function<void()> task,
                             bool repeating = false) = 0;
    // A cancelled timer never runs again (a task already posted is dropped too).
    virtual void cancel(TimerId id) = 0;
};

// Real time: one thread waits for the next due timer and posts its task to the main queue that was
// current when the scheduler was made.
class ThreadScheduler final : public Scheduler {
public:
    ThreadScheduler();
    ~ThreadScheduler() override;
    TimerId schedule(std::chrono::milliseconds interval, std::function<void()> task,
                     bool repeating = false) override;
    void cancel(TimerId id) override;

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::chrono::milliseconds interval;
        std::function<void()> task;
        bool repeating;
    };
    void run();

    MainQueue* mainQueue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<TimerId, Timer> timers_;
    // Timers not cancelled; shared with tasks already posted, which may outlive the scheduler.
    struct Live {
        std::mutex mutex;
        std::map<TimerId, bool> ids;
    };
    std::shared_ptr<Live> live_ = std::make_shared<Live>();
    TimerId next_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

// A clock moved by hand: advance() runs every task that falls due, in time order, on the caller.
class ManualScheduler final : public Scheduler {
public:
    TimerId schedule(std::chrono::milliseconds interval, std::function<void()> task,
                     bool repeating = false) override;
    void cancel(TimerId id) override;
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const { return now_; }
    std::size_t pending() const { return timers_.size(); }

private:
    struct Timer {
        std::chrono::milliseconds due, interval;
        std::function<void()> task;
        bool repeating;
    };
    std::chrono::milliseconds now_{0};
    std::map<TimerId, Timer> timers_;
    TimerId next_ = 1;
};

}  // namespace ardeno
