#include "gtk/ToplevelGuard.h"

#include <gtk/gtk.h>

namespace ardeno::gtk {

namespace {

// Runs on every widget's "unrealize" before the widget's own handler, while a window still has its
// surface.
gboolean dropComputeSize(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count == 0) return TRUE;
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
    if (!GTK_IS_WINDOW(widget)) return TRUE;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return TRUE;
    g_signal_handlers_disconnect_matched(
        surface, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
        g_signal_lookup("compute-size", GDK_TYPE_TOPLEVEL), 0, nullptr, nullptr, widget);
    return TRUE;  // stay installed
}

}  // namespace

void guardToplevelSurfaces() {
    static const bool installed = [] {
        g_type_class_ref(GTK_TYPE_WIDGET);  // signals are looked up on a loaded class
        g_signal_add_emission_hook(g_signal_lookup("unrealize", GTK_TYPE_WIDGET), 0, dropComputeSize, nullptr,
                                   nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace ardeno::gtk
