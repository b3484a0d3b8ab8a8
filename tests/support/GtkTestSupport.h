// Set-up and screenshots shared by the widget tests.
#pragma once

#include <adwaita.h>
#include <gdkmm/texture.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gtk/ArdenoApplication.h"
#include "gtk/GlibMainQueue.h"
#include "platform/Image.h"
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

// The widget drawn as it stands, by its window's renderer (caller unrefs). The widget is drawn
// again first, so that its picture is a current one.
inline GdkTexture* renderWidget(GtkWidget* widget) {
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    bool drawn = false;
    const gulong watch = g_signal_connect_swapped(paintable, "invalidate-contents",
                                                  G_CALLBACK(+[](bool* flag) { *flag = true; }), &drawn);
    gtk_widget_queue_draw(widget);
    const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (!drawn && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    g_signal_handler_disconnect(paintable, watch);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture =
        gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &bounds);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    return texture;
}

// Draws the widget as it stands into a PNG file.
inline void saveWidgetPNG(GtkWidget* widget, const std::string& path) {
    GdkTexture* texture = renderWidget(widget);
    gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
}

// The texture's pixels as straight RGBA (GDK hands them out as B, G, R, A).
inline Bitmap download(const Glib::RefPtr<Gdk::Texture>& texture) {
    const int w = texture->get_width(), h = texture->get_height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(texture->gobj(), pixels.data(), static_cast<std::size_t>(w) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return Bitmap::rgba(w, h, std::move(pixels));
}

// The JPEG photos in a library folder.
inline std::vector<std::filesystem::path> jpegPhotosIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> photos;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".jpg" || entry.path().extension() == ".jpeg")
            photos.push_back(entry.path());
    return photos;
}

}  // namespace ardeno::test
