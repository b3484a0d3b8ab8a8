#include "gtk/GlibMainQueue.h"

#include <glib.h>

namespace ardeno::gtk {

GlibMainQueue::GlibMainQueue() : owner_(std::this_thread::get_id()) {}

void GlibMainQueue::post(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    // Always queued, never run in place (even from the main thread), at default priority so posted
    // work is neither starved by redraws nor starves input.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace ardeno::gtk
