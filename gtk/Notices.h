// Notices for the user: short ones as toasts over the window, alerts (a message and buttons) as
// dialogs whose buttons run the alert's actions.
#pragma once

#include <adwaita.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/Widgets.h"

namespace ardeno::gtk {

class Notices {
public:
    Notices(Gtk::Window& parent, AdwToastOverlay* overlay, std::filesystem::path libraryFolder)
        : parent_(parent), overlay_(overlay), libraryFolder_(std::move(libraryFolder)) {}
    void toast(const std::string& text);
    // Shows the alert in Linux wording; a button press runs the alert's action of that title.
    void alert(const Alert& alert);
    // Runs after an alert's button has run its action (the window re-reads its models).
    void setAfterPress(std::function<void()> afterPress) { afterPress_ = std::move(afterPress); }
    // The texts shown so far, newest last (tests read them).
    const std::vector<std::string>& shown() const { return shown_; }
    GtkWidget* currentDialog() const { return dialog_; }

private:
    Gtk::Window& parent_;
    AdwToastOverlay* overlay_;
    std::filesystem::path libraryFolder_;
    std::vector<std::string> shown_;
    GtkWidget* dialog_ = nullptr;
    // Dialogs can outlive this object (they go with the window); their handlers check it still exists.
    std::shared_ptr<Notices*> self_ = std::make_shared<Notices*>(this);
    std::function<void()> afterPress_;
};

}  // namespace ardeno::gtk
