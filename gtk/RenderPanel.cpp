/*
 * Mirrors the editor's render model in a sliding panel. The constructor builds the widgets closed
 * and subscribes; from then on each renderPanelChanged runs refresh(), which copies text and
 * visibility from the model. The Close button only tells the editor, and the panel itself moves
 * when refresh() next reads the model.
 */
#include "gtk/RenderPanel.h"

#include "app/ViewController.h"
#include "gtk/Text.h"

namespace ardeno::gtk {

RenderPanel::RenderPanel(EditorHost& host, std::filesystem::path libraryFolder)
    : host_(host), libraryFolder_(std::move(libraryFolder)) {
    set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    set_valign(Gtk::Align::END);
    set_halign(Gtk::Align::FILL);
    set_reveal_child(false);
    box_.add_css_class("render-panel");
    message_.set_wrap(true);
    message_.set_selectable(true);
    message_.set_xalign(0);
    message_.add_css_class("title-4");
    close_.set_label(_("Close"));
    close_.set_halign(Gtk::Align::END);
    close_.set_valign(Gtk::Align::CENTER);
    close_.set_hexpand(true);
    buttons_.append(close_);
    box_.append(message_);
    box_.append(buttons_);
    set_child(box_);
    close_.signal_clicked().connect([this] { host_.editor().closeRender(); });
    changes_ = Subscription(host_.editor().renderPanelChanged, [this] { refresh(); });
}

void RenderPanel::refresh() {
    ViewController& editor = host_.editor();
    // A frame exactly at the screen's height still counts as open: with a height of 480, y = 480
    // is open and y = 481 is closed.
    const ViewModel& panel = editor.movieBackground;
    // Closing slides the panel below the screen's bottom edge rather than hiding it.
    const bool open = !panel.hidden && panel.frame.y <= editor.device().screenBounds().height;
    // Set before the reveal below, so that the slide started there uses this duration.
    set_transition_duration(open ? 300 : 200);
    message_.set_text(linuxText(editor.movieLabel.text, libraryFolder_));
    close_.set_visible(!editor.movieClose.hidden);
    set_reveal_child(open);
}

}  // namespace ardeno::gtk
