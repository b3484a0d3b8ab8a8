// The about window: the program's icon, version, website and licence, and the credits, which
// name the author and the licence of the bundled sample photo.
#pragma once

#include <gtk/gtk.h>

namespace ardeno::gtk {

// Presents a new about window over `parent` (may be null); it goes when it is closed.
GtkWindow* presentAboutWindow(GtkWindow* parent);

// Lets Escape close the window, as it closes every dialog.
void closeOnEscape(GtkWindow* window);

}  // namespace ardeno::gtk
