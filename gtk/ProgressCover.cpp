/*
 * Lays a centred spinner over the area it is given and claims pointer presses while visible; it
 * starts hidden, and setShown switches the cover and the animation together.
 */
#include "gtk/ProgressCover.h"

#include <gtkmm/gestureclick.h>

#include "gtk/Text.h"

namespace ardeno::gtk {

ProgressCover::ProgressCover() {
    add_css_class("progress-cover");
    set_halign(Gtk::Align::FILL);
    set_valign(Gtk::Align::FILL);
    set_hexpand(true);
    set_vexpand(true);
    spinner_.set_size_request(48, 48);
    spinner_.set_halign(Gtk::Align::CENTER);
    spinner_.set_valign(Gtk::Align::CENTER);
    spinner_.set_hexpand(true);
    setAccessibleLabel(spinner_, _("Working"));
    append(spinner_);
    // Claim every press so nothing underneath reacts.
    auto click = Gtk::GestureClick::create();
    // Button 0 means any button; by default the gesture would listen to the primary one alone.
    click->set_button(0);
    click->signal_pressed().connect(
        [click](int, double, double) { click->set_state(Gtk::EventSequenceState::CLAIMED); });
    add_controller(click);
    set_visible(false);
}

void ProgressCover::setShown(bool shown) {
    set_visible(shown);
    // Stopped together with the cover, so no animation is left running while nothing shows.
    spinner_.set_spinning(shown);
}

}  // namespace ardeno::gtk
