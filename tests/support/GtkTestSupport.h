// Set-up, screenshots and real input (xdotool on the virtual display) shared by the widget tests.
#pragma once

#include <adwaita.h>
#include <gdkmm/texture.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/widget.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gtk/ArdenoApplication.h"
#include "gtk/GlibMainQueue.h"
#include "gtk/PreviewArea.h"
#include "platform/Image.h"
#include "platform/MainQueue.h"
#include "tests/support/GLibMainLoop.h"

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

// With ARDENO_SCREENSHOT_DIR set (scripts/widget-screenshots.sh), the widget is saved there as
// NAME.png once it is shown and its transitions have ended.
inline void screenshot(GtkWidget* widget, const std::string& name) {
    const char* dir = std::getenv("ARDENO_SCREENSHOT_DIR");
    if (!dir) return;
    runUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0; });
    pump(std::chrono::milliseconds(1000));
    saveWidgetPNG(widget, std::string(dir) + "/" + name + ".png");
}

// A click as the button's own gesture delivers it.
// Whether a preview area shows a frame drawn at the area's own pixel size.
inline bool showsFrameAtItsPixelSize(const gtk::PreviewArea& area) {
    const auto& texture = area.texture();
    return texture && area.pixelWidth() > 0 && texture->get_width() == area.pixelWidth() &&
           texture->get_height() == area.pixelHeight();
}

inline void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

inline void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Where a point of a widget (in its own pixels) is on the screen: the widget's place in its window,
// and the window's place, from the X server (found by its title).
inline bool screenPoint(Gtk::Widget& widget, double px, double py, int& x, int& y) {
    auto* native = gtk_widget_get_native(widget.gobj());
    if (!native || !GTK_IS_WINDOW(native)) return false;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(px), static_cast<float>(py));
    graphene_point_t out;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &in, &out)) return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    const char* title = gtk_window_get_title(GTK_WINDOW(native));
    const std::string command = "xdotool search --sync --onlyvisible --name '^" +
                                std::string(title ? title : "") + "$' getwindowgeometry --shell | head -3";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    int wx = -1, wy = -1;
    char line[128];
    while (fgets(line, sizeof line, pipe)) {
        std::sscanf(line, "X=%d", &wx);
        std::sscanf(line, "Y=%d", &wy);
    }
    pclose(pipe);
    if (wx < 0 || wy < 0) return false;
    x = wx + static_cast<int>(std::lround(out.x + sx));
    y = wy + static_cast<int>(std::lround(out.y + sy));
    return true;
}

// A press at one point, a drag in steps to another, and the release, as a person would.
inline void dragOnScreen(int fromX, int fromY, int toX, int toY, int steps = 8,
                         std::chrono::milliseconds pause = std::chrono::milliseconds(40)) {
    run("xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " mousedown 1");
    pump(std::chrono::milliseconds(100));
    for (int step = 1; step <= steps; ++step) {
        run("xdotool mousemove " + std::to_string(fromX + (toX - fromX) * step / steps) + " " +
            std::to_string(fromY + (toY - fromY) * step / steps));
        pump(pause);
    }
    run("xdotool mouseup 1");
    pump(std::chrono::milliseconds(100));
}

// The real pointer pressed on a widget at a fraction of its width (at half its height) and held,
// moved along it while held, and let go (at the latest when this goes).
class HeldPointer {
public:
    HeldPointer(Gtk::Widget& widget, double fraction) : widget_(widget) {
        // A widget just shown has its place once it is laid out.
        EXPECT_TRUE(runUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }));
        const auto [x, y] = point(fraction);
        run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
        held_ = true;
        pump(std::chrono::milliseconds(100));
    }
    ~HeldPointer() {
        if (held_) release();
    }
    HeldPointer(const HeldPointer&) = delete;
    HeldPointer& operator=(const HeldPointer&) = delete;

    void moveTo(double fraction) {
        const auto [x, y] = point(fraction);
        run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        pump(std::chrono::milliseconds(100));
    }
    void release() {
        held_ = false;
        run("xdotool mouseup 1");
        pump(std::chrono::milliseconds(100));
    }

private:
    std::pair<int, int> point(double fraction) {
        int x = 0, y = 0;
        EXPECT_TRUE(screenPoint(widget_, widget_.get_width() * fraction, widget_.get_height() / 2.0, x, y));
        return {x, y};
    }

    Gtk::Widget& widget_;
    bool held_ = false;
};

}  // namespace ardeno::test
