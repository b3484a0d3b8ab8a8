/*
 * Turns the controller's table into a preferences window: the constructor walks the sections and
 * rows once and builds a widget for each, and refresh() then sets the checks from the controller.
 * A person's click goes through activate(), which stores the choice in the controller and re-reads
 * all rows, since choosing one row can take the check from another. The set of rows stays as
 * built. Closing the window tells the controller once, through dismissView().
 */
#include "gtk/SettingsWindow.h"

#include <glib/gi18n-lib.h>

#include "gtk/AboutWindow.h"

namespace ardeno::gtk {

namespace {

// A signal handler gets a single user pointer, so the window and the row's position travel
// together in this.
struct RowData {
    SettingsWindow* window;
    int section, row;
};

// The size choices are shown as they are; the other texts are string-table keys.
const char* shown(int section, const std::string& text) {
    // gettext returns its own argument when there is no translation, so the result may point into
    // text and must be used while that string lives.
    return section == 1 ? text.c_str() : _(text.c_str());
}

}  // namespace

SettingsWindow::SettingsWindow(Gtk::Window& parent, std::shared_ptr<SettingViewController> controller)
    : controller_(std::move(controller)) {
    window_ = ADW_PREFERENCES_WINDOW(adw_preferences_window_new());
    // GTK drops its own reference to a toplevel when the window is closed. This one keeps window_
    // a valid object until the destructor.
    g_object_ref_sink(window_);
    gtk_window_set_transient_for(GTK_WINDOW(window_), parent.gobj());
    gtk_window_set_modal(GTK_WINDOW(window_), true);
    gtk_window_set_title(GTK_WINDOW(window_), _("Preferences"));
    closeOnEscape(GTK_WINDOW(window_));
    gtk_window_set_default_size(GTK_WINDOW(window_), 480, 460);
    adw_preferences_window_set_search_enabled(window_, false);

    auto* page = ADW_PREFERENCES_PAGE(adw_preferences_page_new());
    adw_preferences_page_set_icon_name(page, "preferences-system-symbolic");
    for (int section = 0; section < controller_->numberOfSectionsInTableView(); ++section) {
        auto* group = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
        const TableHeaderFooter header = controller_->willDisplayHeaderView(section);
        adw_preferences_group_set_title(group, _(header.textLabel.text.c_str()));
        for (int index = 0; index < controller_->numberOfRowsInSection(section); ++index) {
            const TableCell cell = controller_->cellForRowAtIndexPath({section, index});
            auto* row = ADW_ACTION_ROW(adw_action_row_new());
            adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), shown(section, cell.textLabel.text));
            // A row has to be activatable for a click on it to emit "activated".
            gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), true);
            GtkWidget* check = gtk_image_new_from_icon_name("object-select-symbolic");
            adw_action_row_add_suffix(row, check);
            // Owned by the signal connection, whose destroy notify below deletes it.
            auto* data = new RowData{this, section, index};
            g_signal_connect_data(
                row, "activated", G_CALLBACK(+[](AdwActionRow*, gpointer user) {
                    auto* d = static_cast<RowData*>(user);
                    d->window->activate(d->section, d->row);
                }),
                data, +[](gpointer user, GClosure*) { delete static_cast<RowData*>(user); }, GConnectFlags{});
            adw_preferences_group_add(group, GTK_WIDGET(row));
            // Plain pointers for refresh(), row() and checked(); the widgets belong to the group.
            rows_.push_back({section, index, row, check});
        }
        adw_preferences_page_add(page, group);
    }
    adw_preferences_window_add(window_, page);

    // Runs for the person's close and for close(). closed_ keeps a repeated request from calling
    // dismissView() twice.
    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                         auto* settings = static_cast<SettingsWindow*>(self);
                         if (!settings->closed_) {
                             settings->closed_ = true;
                             settings->controller_->dismissView();
                         }
                         // False lets GTK go on with its default handling, which destroys the
                         // window.
                         return false;
                     }),
                     this);
    // The check images are created visible, so this first pass is what hides those of the rows not
    // chosen.
    refresh();
}

// Disconnecting comes first, so that nothing calls back into an object being torn down, and the
// unref comes last because the calls before it still use window_. Destroying the window this way
// does not run dismissView(); only a close request does.
SettingsWindow::~SettingsWindow() {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(GTK_WINDOW(window_));
    g_object_unref(window_);
}

void SettingsWindow::close() { gtk_window_close(GTK_WINDOW(window_)); }

void SettingsWindow::refresh() {
    for (const Row& r : rows_) {
        const TableCell cell = controller_->cellForRowAtIndexPath({r.section, r.row});
        // Opacity rather than visibility keeps the check's space, so the row's layout does not
        // shift when the choice moves. checked() reads this value back.
        gtk_widget_set_opacity(r.check, cell.accessoryType == CellAccessory::Checkmark ? 1.0 : 0.0);
        gtk_accessible_update_state(GTK_ACCESSIBLE(r.widget), GTK_ACCESSIBLE_STATE_CHECKED,
                                    cell.accessoryType == CellAccessory::Checkmark
                                        ? GTK_ACCESSIBLE_TRISTATE_TRUE
                                        : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                    -1);
    }
    // Cleared once shown, so the next refresh() does not repeat the toast.
    if (!controller_->notice.empty()) {
        adw_preferences_window_add_toast(window_, adw_toast_new(controller_->notice.c_str()));
        controller_->notice.clear();
    }
}

void SettingsWindow::activate(int section, int row) {
    controller_->didSelectRowAtIndexPath({section, row});
    refresh();
}

AdwActionRow* SettingsWindow::row(int section, int row) const {
    for (const Row& r : rows_)
        if (r.section == section && r.row == row) return r.widget;
    return nullptr;
}

// refresh() writes only 1.0 or 0.0, so the halfway mark separates the two. A position with no row
// counts as unchecked.
bool SettingsWindow::checked(int section, int row) const {
    for (const Row& r : rows_)
        if (r.section == section && r.row == row) return gtk_widget_get_opacity(r.check) > 0.5;
    return false;
}

}  // namespace ardeno::gtk
