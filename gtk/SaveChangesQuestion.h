// The GNOME question before unsaved edits would be lost: "Save changes?" with Save, Discard and
// Cancel (Escape and closing the dialog cancel).
#pragma once

#include <adwaita.h>
#include <gtkmm/window.h>

#include <functional>

namespace ardeno::gtk {

enum class SaveChangesAnswer { Save, Discard, Cancel };

// Presents the question over the window; `answered` runs once with the person's answer. Returns
// the dialog, which goes when it is answered.
GtkWidget* askSaveChanges(Gtk::Window& parent, std::function<void(SaveChangesAnswer)> answered);

}  // namespace ardeno::gtk
