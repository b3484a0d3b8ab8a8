/*
 * Builds one transient window from a UI resource and keeps it for every import: present fills and
 * raises it, dismiss hides it and lets the picture go. Select only runs the callback it was given,
 * so hiding the window afterwards is up to that callback's owner.
 */
#include "gtk/ConfirmationScreen.h"

#include <gtkmm/builder.h>

#include <algorithm>

#include "gtk/AboutWindow.h"
#include "gtk/FrameSlot.h"

namespace ardeno::gtk {

ConfirmationScreen::ConfirmationScreen(Gtk::Window& parent, std::function<void()> select) {
    auto builder = Gtk::Builder::create_from_resource("/film/ardeno/ArdenoFilm/confirmation.ui");
    window_ = builder->get_widget<Gtk::Window>("confirmation");
    picture_ = builder->get_widget<Gtk::Picture>("picture");
    select_ = builder->get_widget<Gtk::Button>("select_button");
    cancel_ = builder->get_widget<Gtk::Button>("cancel_button");
    window_->set_transient_for(parent);
    // Closing hides the window instead of destroying it, so the widget pointers stay usable for
    // the next present.
    window_->set_hide_on_close(true);
    closeOnEscape(window_->gobj());
    select_->signal_clicked().connect(std::move(select));
    cancel_->signal_clicked().connect([this] { dismiss(); });
}

ConfirmationScreen::~ConfirmationScreen() {
    delete window_;  // toplevels from a builder belong to whoever took them
}

// Under a 360 by 700 parent the default size becomes 360 by 420.
void ConfirmationScreen::present(const Image& image) {
    picture_->set_paintable(textureForFrame(image.bitmap().toRGBA()));
    // Never wider or taller than the window it belongs to (a phone-sized one included).
    if (auto* parent = window_->get_transient_for(); parent && parent->get_width() > 0)
        window_->set_default_size(std::min(480, parent->get_width()), std::min(420, parent->get_height()));
    window_->present();
}

void ConfirmationScreen::dismiss() {
    window_->set_visible(false);
    picture_->set_paintable({});
}

bool ConfirmationScreen::shown() const { return window_->get_visible(); }

}  // namespace ardeno::gtk
