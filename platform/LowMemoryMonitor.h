// The system's low-memory warning (GIO's GMemoryMonitor), handed to whoever subscribes: the
// framebuffer pool and the pixel buffer pool let go of what they keep idle. The monitor runs on a
// GLib main context of its own thread, so warnings arrive whether or not anyone runs the default
// main loop (the command line and the tests do not).
#pragma once

#include <functional>

namespace ardeno {

class LowMemoryMonitor {
public:
    using Handler = std::function<void()>;

    // Handlers run on the monitor's thread, or on the caller's for notifyLowMemory: keep them
    // short and thread-safe (queue the work). Returns an id for unsubscribe.
    static int subscribe(Handler handler);
    static void unsubscribe(int id);

    // What a warning does: every handler runs once. The monitor calls it; so may anything that
    // wants idle memory back now.
    static void notifyLowMemory();
};

}  // namespace ardeno
