// The main queue of the desktop program: tasks run on the GLib main context, between GTK's own
// events, so worker results and engine frames reach the widgets on the thread that owns them.
#pragma once

#include <thread>

#include "platform/MainQueue.h"

namespace ardeno::gtk {

class GlibMainQueue final : public MainQueue {
public:
    // The calling thread (the one that runs the GLib main loop) becomes the main thread.
    GlibMainQueue();
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }
    void post(std::function<void()> task) override;

private:
    std::thread::id owner_;
};

}  // namespace ardeno::gtk
