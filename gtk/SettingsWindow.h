// The settings screen as a libadwaita preferences window: one group per section, one activatable
// row per choice, a check on the row the stored number names (none when it names no row).
// Activating a row stores it through the controller; closing the window is the close button.
#pragma once

#include <adwaita.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "app/SettingViewController.h"

namespace ardeno::gtk {

class SettingsWindow {
public:
    SettingsWindow(Gtk::Window& parent, std::shared_ptr<SettingViewController> controller);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    GtkWindow* window() const { return GTK_WINDOW(window_); }
    void present() { gtk_window_present(window()); }
    void close();
    // Re-reads every row's check from the controller.
    void refresh();
    // A row as a person activates it.
    void activate(int section, int row);
    AdwActionRow* row(int section, int row) const;
    bool checked(int section, int row) const;

private:
    struct Row {
        int section, row;
        AdwActionRow* widget;
        GtkWidget* check;
    };

    std::shared_ptr<SettingViewController> controller_;
    AdwPreferencesWindow* window_ = nullptr;
    std::vector<Row> rows_;
    bool closed_ = false;
};

}  // namespace ardeno::gtk
