// The area that shows engine frames: the newest texture, fitted inside and centred on black.
// The preview's frames are rendered at exactly the area's pixel size; the compare frame of the
// original is drawn fitted the same way, whatever its size.
#pragma once

#include <cairo.h>
#include <gtkmm/widget.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Image.h"

namespace ardeno::gtk {

class PreviewArea : public Gtk::Widget {
public:
    PreviewArea();

    void setTexture(const Glib::RefPtr<Gdk::Texture>& texture);
    // An engine frame: shown as its texture, or, when its pixels are already what the software
    // renderer draws with (opaque or premultiplied B, G, R, A), painted straight from them.
    void setFrame(const Bitmap& frame);
    const Glib::RefPtr<Gdk::Texture>& texture() const { return texture_; }
    // The area's size in device pixels (size × scale factor).
    int pixelWidth() const { return get_width() * get_scale_factor(); }
    int pixelHeight() const { return get_height() * get_scale_factor(); }
    // Called after the area got a new size (or scale), with the pixel size.
    void setResizeHandler(std::function<void(int width, int height)> handler) {
        resized_ = std::move(handler);
    }
    // The next allocation is reported even at the size last reported (the area was moved to
    // another layout, whose size is the one to follow).
    void reportNextSize();
    std::uint64_t framesShown() const { return framesShown_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;

private:
    bool paintsWithCairo() const;
    Glib::RefPtr<Gdk::Texture> texture_;
    // The frame's own pixels as a cairo surface, when they can be painted as they are.
    std::shared_ptr<cairo_surface_t> surface_;
    std::function<void(int, int)> resized_;
    int lastWidth_ = 0, lastHeight_ = 0, lastScale_ = 0;
    std::uint64_t framesShown_ = 0;
};

}  // namespace ardeno::gtk
