/*
 * Keeps timers by id and runs the earliest due one first, either from a thread that sleeps until
 * then or from a clock moved by hand. The thread only posts tasks to the main queue, so a timer
 * can be cancelled between posting and running; a shared set of live ids, checked by the posted
 * task, settles that. Code that needs both locks takes mutex_ before the live set's mutex.
 */
#include "platform/Scheduler.h"

#include <vector>

#include "platform/MainQueue.h"

namespace ardeno {

// run() starts at once and uses the other members, so thread_ has to stay the last one declared.
ThreadScheduler::ThreadScheduler() : mainQueue_(&MainQueue::current()), thread_([this] { run(); }) {}

ThreadScheduler::~ThreadScheduler() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    {
        std::lock_guard lock(live_->mutex);
        // Tasks already posted find their id gone and return without running.
        live_->ids.clear();
    }
    cv_.notify_all();
    thread_.join();
}

Scheduler::TimerId ThreadScheduler::schedule(std::chrono::milliseconds interval, std::function<void()> task,
                                             bool repeating) {
    std::lock_guard lock(mutex_);
    const TimerId id = next_++;
    timers_[id] = {std::chrono::steady_clock::now() + interval, interval, std::move(task), repeating};
    // mutex_ is still held, so run() cannot post the new timer before its id is live.
    std::lock_guard l(live_->mutex);
    live_->ids[id] = true;
    cv_.notify_all();
    return id;
}

void ThreadScheduler::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
    std::lock_guard l(live_->mutex);
    live_->ids.erase(id);
}

void ThreadScheduler::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (timers_.empty()) {
            cv_.wait(lock);
            continue;
        }
        auto next = timers_.begin();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due < next->second.due) next = it;
        // A copy: the wait lets go of the lock, and a cancel may erase the timer meanwhile.
        const auto due = next->second.due;
        if (std::chrono::steady_clock::now() < due) {
            // Waking may mean an earlier timer, a cancel or a stop, so the choice starts over.
            cv_.wait_until(lock, due);
            continue;
        }
        const TimerId id = next->first;
        auto task = next->second.task;
        const bool repeating = next->second.repeating;
        // Counted from the old due time, so lateness does not add up: a 100 ms timer due at 1000
        // and served at 1030 is next due at 1100.
        if (repeating)
            next->second.due += next->second.interval;
        else
            timers_.erase(next);
        // The task checks on the main queue that its timer was not cancelled meanwhile.
        mainQueue_->post([live = live_, id, task, repeating] {
            {
                // Released before the task runs, so the task may itself call schedule() or
                // cancel().
                std::lock_guard l(live->mutex);
                if (!live->ids.count(id)) return;
                if (!repeating) live->ids.erase(id);
            }
            task();
        });
    }
}

Scheduler::TimerId ManualScheduler::schedule(std::chrono::milliseconds interval, std::function<void()> task,
                                             bool repeating) {
    const TimerId id = next_++;
    timers_[id] = {now_ + interval, interval, std::move(task), repeating};
    return id;
}

void ManualScheduler::cancel(TimerId id) { timers_.erase(id); }

void ManualScheduler::advance(std::chrono::milliseconds by) {
    const auto end = now_ + by;
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due))
                next = it;
        if (next == timers_.end()) break;
        // The clock stands at the due time while the task runs, so timers it schedules count from
        // there. With a 40 ms repeating timer set at 0, advance(100) runs it at 40 and 80 and ends
        // at 100 with the next due at 120.
        now_ = next->second.due;
        auto task = next->second.task;
        if (next->second.repeating)
            next->second.due += next->second.interval;
        else
            timers_.erase(next);
        task();
    }
    now_ = end;
}

}  // namespace ardeno
