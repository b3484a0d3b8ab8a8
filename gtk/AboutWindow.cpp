/*
 * Fills in and presents a libadwaita about window, and gives a GTK window an Escape shortcut that
 * runs its close action.
 */
#include "gtk/AboutWindow.h"

#include <adwaita.h>

#include "gtk/ArdenoApplication.h"
#include "gtk/Text.h"

#ifndef ARDENO_VERSION
// Used when the build does not define the version.
#define ARDENO_VERSION "0"
#endif

namespace ardeno::gtk {

GtkWindow* presentAboutWindow(GtkWindow* parent) {
    auto* about = ADW_ABOUT_WINDOW(adw_about_window_new());
    adw_about_window_set_application_icon(about, ArdenoApplication::kApplicationId);
    adw_about_window_set_application_name(about, _("Ardeno Film"));
    adw_about_window_set_version(about, ARDENO_VERSION);
    adw_about_window_set_comments(about, _("Give your photos the look of film"));
    adw_about_window_set_developer_name(about, _("The Ardeno Film developers"));
    adw_about_window_set_website(about, "https://ardeno.film");
    adw_about_window_set_license_type(about, GTK_LICENSE_LGPL_3_0);
    // The photo every new user sees first is someone else's work, under its own licence.
    const char* photographers[] = {"Ian Hex", nullptr};
    // The names are read up to the closing nullptr, which must stay last.
    adw_about_window_add_credit_section(about, _("Sample Photo “Evening Glow”"), photographers);
    adw_about_window_add_legal_section(about, _("Sample Photo “Evening Glow”"), _("Photo by Ian Hex"),
                                       GTK_LICENSE_LGPL_3_0, nullptr);
    // TRANSLATORS: your names, one a line; they are shown in the about window.
    adw_about_window_set_translator_credits(about, _("translator-credits"));
    // Without a parent the window stands alone and blocks no other.
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(about), parent);
        gtk_window_set_modal(GTK_WINDOW(about), TRUE);
    }
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
    closeOnEscape(GTK_WINDOW(about));
    gtk_window_present(GTK_WINDOW(about));
    return GTK_WINDOW(about);
}

void closeOnEscape(GtkWindow* window) {
    GtkEventController* shortcuts = gtk_shortcut_controller_new();
    // Local scope handles the key only when it reaches this window, so a focused child that uses
    // Escape itself gets it first.
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts), GTK_SHORTCUT_SCOPE_LOCAL);
    // The trigger has no modifiers, and window.close is the action GtkWindow itself provides, so
    // Escape takes the same path as an ordinary close request.
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_named_action_new("window.close")));
    // The window takes ownership of the controller, as the controller did of the shortcut, so
    // nothing is unreferenced here.
    gtk_widget_add_controller(GTK_WIDGET(window), shortcuts);
}

}  // namespace ardeno::gtk
