// The import's confirmation step: the picked photo shown whole, "Select" opens it in the editor,
// "Cancel" keeps the photo that was open.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>

#include <functional>

#include "platform/Image.h"

namespace ardeno::gtk {

class ConfirmationScreen {
public:
    ConfirmationScreen(Gtk::Window& parent, std::function<void()> select);
    ~ConfirmationScreen();
    void present(const Image& image);
    void dismiss();
    bool shown() const;
    Gtk::Button& selectButton() { return *select_; }
    Gtk::Window& window() { return *window_; }

private:
    Gtk::Window* window_ = nullptr;
    Gtk::Picture* picture_ = nullptr;
    Gtk::Button* select_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
};

}  // namespace ardeno::gtk
