// Set-up and screenshots shared by the widget tests.
#pragma once

#include <adwaita.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <string>

#include "gtk/ArdenoApplication.h"
#include "gtk/GlibMainQueue.h"
#include "platform/MainQueue.h"

namespace ardeno::test {

// Once per test program: libadwaita, gtkmm, the program's resources and the GLib main queue.
inline void setUpWidgetTests() {
    adw_init();
    Gtk::init_gtkmm_internals();
    gtk::loadResources();
    static gtk::GlibMainQueue queue;
    MainQueue::install(&queue);
}

// Draws the widget as it stands into a PNG file.
inline void saveWidgetPNG(GtkWidget* widget, const std::string& path) {
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture =
        gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &bounds);
    gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
}

}  // namespace ardeno::test
