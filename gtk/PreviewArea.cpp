#include "gtk/PreviewArea.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

#include "gtk/FrameSlot.h"

namespace ardeno::gtk {

PreviewArea::PreviewArea() {
    set_name("preview");
    add_css_class("preview");
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
}

void PreviewArea::setTexture(const Glib::RefPtr<Gdk::Texture>& texture) {
    texture_ = texture;
    surface_.reset();
    ++framesShown_;
    queue_draw();
}

namespace {

// A cairo surface over the frame's pixels (no copy), keeping them until cairo lets go; null when
// cairo would read them differently from the texture.
std::shared_ptr<cairo_surface_t> surfaceForFrame(const Bitmap& frame) {
    const BitmapLayout& layout = frame.layout();
    cairo_format_t format;
    if (layout.alphaInfo == AlphaInfo::NoneSkipFirst)
        format = CAIRO_FORMAT_RGB24;
    else if (layout.alphaInfo == AlphaInfo::PremultipliedFirst)
        format = CAIRO_FORMAT_ARGB32;
    else
        return {};
    if (frame.empty() || !frame.data() || layout.byteOrder != ByteOrder::Little32 ||
        layout.bitsPerPixel != 32 || layout.bytesPerRow % 4 != 0 ||
        static_cast<int>(layout.bytesPerRow) < cairo_format_stride_for_width(format, frame.width()))
        return {};
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(const_cast<unsigned char*>(frame.data()), format, frame.width(),
                                            frame.height(), static_cast<int>(layout.bytesPerRow));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    static cairo_user_data_key_t owner;
    cairo_surface_set_user_data(surface, &owner, new Bitmap(frame),
                                [](void* data) { delete static_cast<Bitmap*>(data); });
    return {surface, cairo_surface_destroy};
}

}  // namespace

void PreviewArea::setFrame(const Bitmap& frame) {
    texture_ = textureForFrame(frame);
    surface_ = surfaceForFrame(frame);
    ++framesShown_;
    queue_draw();
}

void PreviewArea::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    const Gdk::RGBA black("black");
    const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, w, h);
    snapshot->append_color(black, &all);
    if (!texture_ || w <= 0 || h <= 0) return;
    const float tw = static_cast<float>(texture_->get_width()),
                th = static_cast<float>(texture_->get_height());
    const float scale = std::min(w / tw, h / th);
    const float dw = tw * scale, dh = th * scale;
    const graphene_rect_t fitted = GRAPHENE_RECT_INIT((w - dw) / 2, (h - dh) / 2, dw, dh);
    // The software renderer draws a texture by first copying it, pixel by pixel, into a new cairo
    // surface; a cairo node over the frame's own pixels is painted from them directly. A GL renderer
    // would instead draw the node into a surface of its own and upload that: it takes the texture.
    if (!surface_ || !paintsWithCairo()) {
        snapshot->append_texture(texture_, &fitted);
        return;
    }
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &fitted);
    cairo_translate(cr, fitted.origin.x, fitted.origin.y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, surface_.get(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
}

bool PreviewArea::paintsWithCairo() const {
    auto* native = gtk_widget_get_native(const_cast<GtkWidget*>(gobj()));
    return native && GSK_IS_CAIRO_RENDERER(gtk_native_get_renderer(native));
}

void PreviewArea::size_allocate_vfunc(int width, int height, int) {
    const int scale = get_scale_factor();
    if (width == lastWidth_ && height == lastHeight_ && scale == lastScale_) return;
    lastWidth_ = width;
    lastHeight_ = height;
    lastScale_ = scale;
    if (resized_ && width > 0 && height > 0) resized_(width * scale, height * scale);
}

void PreviewArea::reportNextSize() {
    lastWidth_ = lastHeight_ = lastScale_ = 0;
    // Allocated again in the next layout even when its size stays.
    queue_resize();
}

Gtk::SizeRequestMode PreviewArea::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PreviewArea::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                                int& natural_baseline) const {
    minimum = 64;
    natural = 320;
    minimum_baseline = natural_baseline = -1;
}

}  // namespace ardeno::gtk
