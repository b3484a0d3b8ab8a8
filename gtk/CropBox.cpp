/*
 * Turns pointer drags and arrow keys into pan gestures for the crop tool, and draws the tool's
 * frames back over the widget. Pixels and box coordinates meet in a CropMapping that is worked out
 * afresh for each use, so a resize needs no stored state. A drag runs from dragBegin, which picks
 * its target, through dragUpdate, which feeds the tool until the end. The tool's changed signal
 * then leads to refresh and a redraw, so the widget keeps no crop geometry of its own.
 */
#include "gtk/CropBox.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "app/ViewController.h"
#include "gtk/Text.h"

namespace ardeno::gtk {

namespace {

// Handles are drawn at the box's scale but are never harder to hit than this (pixels).
constexpr double kLeastHandleTarget = 28;

// The extra alpha multiplies the colour's own, so 0.5 on a colour of alpha 0.5 paints at 0.25.
void setColour(const Cairo::RefPtr<Cairo::Context>& cr, const Colour& c, double alpha = 1) {
    cr->set_source_rgba(c.red, c.green, c.blue, c.alpha * alpha);
}

// Only adds to the current path, which lets several rectangles share one fill, as the mask's do.
void rectangle(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r) {
    cr->rectangle(r.x, r.y, r.width, r.height);
}

// A 1-pixel line along a rectangle's inside, crisp on the pixel grid.
void border(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r, const Colour& colour) {
    setColour(cr, colour);
    cr->set_line_width(1);
    // A stroke is centred on its path, so the half-pixel inset makes a line at x 10 cover exactly
    // 10 to 11. The clamp keeps rectangles under a pixel wide from getting a negative size.
    cr->rectangle(r.x + 0.5, r.y + 0.5, std::max(0.0, r.width - 1), std::max(0.0, r.height - 1));
    cr->stroke();
}

bool insideRect(const Rect& r, double x, double y) {
    return x >= r.x && y >= r.y && x <= r.x + r.width && y <= r.y + r.height;
}

}  // namespace

// A 400 by 300 widget around a 200 by 100 box gives scale min(2, 3) = 2 and origin (0, 50). The
// negated comparisons reject NaN as well as zero and negative sizes, and the empty result has
// scale 0, which valid() reports as unusable.
CropMapping CropMapping::forBox(double widgetWidth, double widgetHeight, double boxWidth, double boxHeight) {
    if (!(boxWidth > 0) || !(boxHeight > 0) || !(widgetWidth > 0) || !(widgetHeight > 0)) return {};
    const double scale = std::min(widgetWidth / boxWidth, widgetHeight / boxHeight);
    return {(widgetWidth - boxWidth * scale) / 2, (widgetHeight - boxHeight * scale) / 2, scale};
}

CropBox::CropBox(EditorHost& host) : host_(host) {
    add_css_class("crop-box");
    set_hexpand(true);
    set_vexpand(true);
    set_focusable(true);
    set_visible(false);
    setAccessibleLabel(*this, _("Crop square: drag a corner or the square, or move it with the arrow keys"));

    // One drag gesture serves the mouse, a pen and touch.
    drag_ = Gtk::GestureDrag::create();
    drag_->set_button(GDK_BUTTON_PRIMARY);
    drag_->set_touch_only(false);
    drag_->signal_drag_begin().connect([this](double x, double y) { dragBegin(x, y); });
    drag_->signal_drag_update().connect(
        [this](double dx, double dy) { dragUpdate(dx, dy, GestureState::Changed); });
    drag_->signal_drag_end().connect(
        [this](double dx, double dy) { dragUpdate(dx, dy, GestureState::Ended); });
    add_controller(drag_);
    // The crop opens, moves and closes in the crop tool's models; a bake's end closes it too.
    cropChanges_ = Subscription(host_.editor().cropTool().changed, [this] { refresh(); });
    // The signal also fires when work begins; only its end refreshes here.
    busyChanges_ = Subscription(host_.editor().HUD.busyChanged, [this] {
        if (!host_.busy()) refresh();
    });

    // The arrow keys nudge the square a point, with Shift ten.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            const double step =
                (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK ? 10 : 1;
            switch (key) {
                case GDK_KEY_Left:
                case GDK_KEY_KP_Left:
                    nudge(-step, 0);
                    return true;
                case GDK_KEY_Right:
                case GDK_KEY_KP_Right:
                    nudge(step, 0);
                    return true;
                case GDK_KEY_Up:
                case GDK_KEY_KP_Up:
                    nudge(0, -step);
                    return true;
                case GDK_KEY_Down:
                case GDK_KEY_KP_Down:
                    nudge(0, step);
                    return true;
                default:
                    // Other keys travel on to the rest of the window.
                    return false;
            }
        },
        false);
    add_controller(keys);
    // The focus mark comes and goes with the focus.
    signal_state_flags_changed().connect([this](Gtk::StateFlags) { queue_draw(); });
}

CropMapping CropBox::mapping() const {
    const CropTool& crop = host_.editor().cropTool();
    if (!crop.isOpen()) return {};
    return CropMapping::forBox(get_width(), get_height(), crop.cropBottomView.frame.width,
                               crop.cropBottomView.frame.height);
}

// Handle frames are relative to the square, so the square's origin is added first: a handle at
// (-10, -10) in a square at (40, 30) lies at (30, 20) in the box. An unknown tag or a closed crop
// gives an empty rectangle.
Rect CropBox::handleRect(int tag) const {
    const CropTool& crop = host_.editor().cropTool();
    const CropMapping map = mapping();
    if (!map.valid() || tag < 0 || tag > 3) return {};
    const Rect& grid = crop.cropGrid.frame;
    const Rect& handle = crop.cropHandles[tag].frame;
    return map.toWidget({grid.x + handle.x, grid.y + handle.y, handle.width, handle.height});
}

void CropBox::refresh() {
    const bool shown = host_.editor().cropTool().isOpen();
    set_visible(shown);
    set_can_target(shown);
    // A crop closed in mid-drag drops the drag, and the gesture's later updates then do nothing.
    if (!shown) dragging_.reset();
    queue_draw();
}

void CropBox::nudge(double dx, double dy) {
    CropTool& crop = host_.editor().cropTool();
    // A key press during a drag is ignored, since it would begin a second gesture inside the
    // running one.
    if (host_.busy() || !crop.isOpen() || dragging_) return;
    // A move of the square that begins at its centre and ends one step away.
    const Rect& grid = crop.cropGrid.frame;
    PanGesture gesture;
    gesture.location = {grid.x + grid.width / 2, grid.y + grid.height / 2};
    gesture.state = GestureState::Began;
    crop.panGridView(gesture);
    gesture.translation = {dx, dy};
    gesture.state = GestureState::Ended;
    crop.panGridView(gesture);
}

void CropBox::dragBegin(double x, double y) {
    CropTool& crop = host_.editor().cropTool();
    const CropMapping map = mapping();
    dragging_.reset();
    if (host_.busy() || !map.valid()) {
        // Denying the sequence leaves the press to other gestures.
        drag_->set_state(Gtk::EventSequenceState::DENIED);
        return;
    }
    grab_focus();
    // A handle under the press takes it; small handles get a larger target around their centre.
    for (int tag = 0; tag < 4 && !dragging_; ++tag) {
        Rect r = handleRect(tag);
        // A handle 20 pixels wide grows by 4 on each side to reach 28; one already that wide stays
        // as it is.
        const double grow = std::max(0.0, (kLeastHandleTarget - r.width) / 2);
        r = {r.x - grow, r.y - grow, r.width + 2 * grow, r.height + 2 * grow};
        if (insideRect(r, x, y)) dragging_ = tag;
    }
    // The square is tried after the handles, because a press on a corner can lie inside both.
    if (!dragging_ && insideRect(map.toWidget(crop.cropGrid.frame), x, y)) dragging_ = -1;
    if (!dragging_) {
        drag_->set_state(Gtk::EventSequenceState::DENIED);
        return;
    }
    drag_->set_state(Gtk::EventSequenceState::CLAIMED);
    startX_ = x;
    startY_ = y;
    // The tool gets its Began at once with no translation, before the first movement arrives.
    dragUpdate(0, 0, GestureState::Began);
}

// The offsets count from the press, not from the last update. At scale 2, a drag of 30 pixels is
// sent as a translation of 15 box points, with the location at the pointer's present place.
void CropBox::dragUpdate(double dx, double dy, GestureState state) {
    if (!dragging_) return;
    CropTool& crop = host_.editor().cropTool();
    const CropMapping map = mapping();
    if (!map.valid()) return;
    PanGesture gesture;
    gesture.state = state;
    gesture.location = {map.toBoxX(startX_ + dx), map.toBoxY(startY_ + dy)};
    gesture.translation = {map.toBoxLength(dx), map.toBoxLength(dy)};
    if (*dragging_ >= 0) {
        gesture.viewTag = *dragging_;
        crop.panCircleView(gesture);
    } else {
        crop.panGridView(gesture);
    }
    // Cleared after the tool has had the Ended event, since the target is needed to choose the
    // call above.
    if (state == GestureState::Ended) dragging_.reset();
}

void CropBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const CropTool& crop = host_.editor().cropTool();
    const CropMapping map = mapping();
    if (!map.valid()) return;
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, w, h);
    auto cr = snapshot->append_cairo(&all);

    // The dimming layer through its mask: only the area outside the square is darkened.
    cr->set_fill_rule(crop.mask.evenOdd ? Cairo::Context::FillRule::EVEN_ODD
                                        : Cairo::Context::FillRule::WINDING);
    // The rectangles join one path before the fill: under the even-odd rule an area covered twice
    // stays clear, which filling them one by one would lose.
    for (const RectF& r : crop.mask.rects) rectangle(cr, map.toWidget({r.x, r.y, r.width, r.height}));
    setColour(cr, crop.cropBackground.backgroundColor);
    cr->fill();

    const Rect box = map.toWidget({0, 0, crop.cropBottomView.frame.width, crop.cropBottomView.frame.height});
    const Rect grid = map.toWidget(crop.cropGrid.frame);
    border(cr, box, {0, 0, 1, 1});
    border(cr, map.toWidget(crop.cropBackground.frame), {0, 1, 0, 1});
    // Lines at the thirds, white at 60 %.
    cr->set_source_rgba(1, 1, 1, 0.6);
    cr->set_line_width(1);
    for (int third = 1; third < 3; ++third) {
        // With the square at x 10 and 300 wide the lines fall at 110.5 and 210.5, each filling a
        // single pixel column.
        const double x = std::floor(grid.x + grid.width * third / 3) + 0.5;
        const double y = std::floor(grid.y + grid.height * third / 3) + 0.5;
        cr->move_to(x, grid.y);
        cr->line_to(x, grid.y + grid.height);
        cr->move_to(grid.x, y);
        cr->line_to(grid.x + grid.width, y);
    }
    // One stroke for all the lines paints their crossings once; separate strokes would make the
    // translucent white brighter there.
    cr->stroke();
    border(cr, grid, {1, 1, 0, 1});

    for (const CropHandle& handle : crop.cropHandles) {
        rectangle(cr, handleRect(handle.tag));
        setColour(cr, handle.backgroundColor, handle.alpha);
        cr->fill();
    }
    if (has_focus()) {
        // Where the arrow keys act.
        cr->set_source_rgba(1, 1, 1, 0.9);
        cr->set_line_width(2);
        // The dash pattern stays set on the context, so this outline is drawn after the solid
        // lines.
        const std::vector<double> dashes{4, 3};
        cr->set_dash(dashes, 0);
        cr->rectangle(grid.x + 3, grid.y + 3, std::max(0.0, grid.width - 6), std::max(0.0, grid.height - 6));
        cr->stroke();
    }
}

}  // namespace ardeno::gtk
