#include "platform/LowMemoryMonitor.h"

#include <gio/gio.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace ardeno {

namespace {

std::mutex handlersMutex;
std::map<int, LowMemoryMonitor::Handler>& handlers() {
    static auto* table = new std::map<int, LowMemoryMonitor::Handler>();  // lives as long as the process
    return *table;
}
int nextId = 1;

void onLowMemoryWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer) {
    LowMemoryMonitor::notifyLowMemory();
}

// Connects to the default GMemoryMonitor from a thread that runs the monitor's main context for
// the rest of the process. Returns once the signal is connected.
void startMonitorOnce() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::promise<void> connected;
        std::thread([&connected] {
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            // The monitor delivers its signal in the thread-default context of its creation.
            GMemoryMonitor* monitor = g_memory_monitor_dup_default();
            if (monitor)
                g_signal_connect(monitor, "low-memory-warning", G_CALLBACK(onLowMemoryWarning), nullptr);
            connected.set_value();
            if (!monitor) return;
            GMainLoop* loop = g_main_loop_new(context, FALSE);
            g_main_loop_run(loop);
        }).detach();
        connected.get_future().wait();
    });
}

}  // namespace

int LowMemoryMonitor::subscribe(Handler handler) {
    startMonitorOnce();
    std::lock_guard lock(handlersMutex);
    const int id = nextId++;
    handlers().emplace(id, std::move(handler));
    return id;
}

void LowMemoryMonitor::unsubscribe(int id) {
    std::lock_guard lock(handlersMutex);
    handlers().erase(id);
}

void LowMemoryMonitor::notifyLowMemory() {
    std::vector<Handler> toRun;
    {
        std::lock_guard lock(handlersMutex);
        for (const auto& [id, handler] : handlers()) toRun.push_back(handler);
    }
    for (const auto& handler : toRun) handler();
}

}  // namespace ardeno
