// The render panel: slides up from the bottom after a save with its message ("Saved in …" or
// what failed) and a close button. Share buttons go in its button row.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <filesystem>

#include "gtk/EditorHost.h"

namespace ardeno::gtk {

class RenderPanel : public Gtk::Revealer {
public:
    // libraryFolder: where saved photos go, named in the message.
    RenderPanel(EditorHost& host, std::filesystem::path libraryFolder);
    // Model → widgets (run by the editor's renderPanelChanged signal).
    void refresh();
    Gtk::Label& message() { return message_; }
    Gtk::Box& buttonRow() { return buttons_; }
    Gtk::Button& closeButton() { return close_; }

private:
    EditorHost& host_;
    std::filesystem::path libraryFolder_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Label message_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button close_;
    Subscription changes_;
};

}  // namespace ardeno::gtk
