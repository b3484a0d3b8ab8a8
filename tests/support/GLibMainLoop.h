// Turning the GLib main loop by hand in widget tests: until a condition holds, or for a while.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace ardeno::test {

// Runs the main loop until the condition holds; false when the time is up first.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// Runs the main loop for the given time.
inline void pump(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
}

}  // namespace ardeno::test
