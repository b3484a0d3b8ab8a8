#include "gtk/PreviewArea.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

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
    snapshot->append_texture(texture_, &fitted);
}

void PreviewArea::size_allocate_vfunc(int width, int height, int) {
    const int scale = get_scale_factor();
    if (width == lastWidth_ && height == lastHeight_ && scale == lastScale_) return;
    lastWidth_ = width;
    lastHeight_ = height;
    lastScale_ = scale;
    if (resized_ && width > 0 && height > 0) resized_(width * scale, height * scale);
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
