// The crop box over the preview: the dimming outside the crop square, the square with its thirds,
// the four corner handles, and the drags (pointer or touch) and arrow keys that move them. The
// geometry is the editor's crop tool's (ViewController::cropTool): this widget only maps its pixels
// to the box's coordinates and back (CropMapping) and hands every gesture event to the crop tool.
#pragma once

#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <optional>

#include "app/CropTool.h"
#include "app/Widgets.h"
#include "gtk/EditorHost.h"

namespace ardeno::gtk {

// The one place widget pixels and the crop box's coordinates meet: the box (the displayed photo)
// is fitted inside the widget and centred, as the preview draws the photo.
struct CropMapping {
    double originX = 0, originY = 0, scale = 0;

    static CropMapping forBox(double widgetWidth, double widgetHeight, double boxWidth, double boxHeight);
    bool valid() const { return scale > 0; }
    // Box coordinates → widget pixels, and back.
    double toWidgetX(double x) const { return originX + x * scale; }
    double toWidgetY(double y) const { return originY + y * scale; }
    double toBoxX(double x) const { return (x - originX) / scale; }
    double toBoxY(double y) const { return (y - originY) / scale; }
    double toBoxLength(double d) const { return d / scale; }
    Rect toWidget(const Rect& r) const {
        return {toWidgetX(r.x), toWidgetY(r.y), r.width * scale, r.height * scale};
    }
};

class CropBox : public Gtk::Widget {
public:
    explicit CropBox(EditorHost& host);

    // Model → widget (run by the crop tool's changed signal).
    void refresh();
    // The mapping for the widget's current size (invalid while the crop box is hidden).
    CropMapping mapping() const;
    // A corner handle's rectangle in widget pixels (tag 0 top-left, 1 bottom-left, 2 top-right,
    // 3 bottom-right).
    Rect handleRect(int tag) const;
    // Moves the square by whole box points, as the arrow keys do.
    void nudge(double dx, double dy);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void dragBegin(double x, double y);
    void dragUpdate(double dx, double dy, GestureState state);

    EditorHost& host_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    // What the running drag moves: a corner handle's tag, or the square (-1).
    std::optional<int> dragging_;
    double startX_ = 0, startY_ = 0;
    Subscription cropChanges_, busyChanges_;
};

}  // namespace ardeno::gtk
