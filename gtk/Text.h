// User-visible text: gettext with the English text as the key, and the Linux wording of the few
// texts that name a phone place (where a photo went, which setting to change).
#pragma once

#include <glib/gi18n-lib.h>
#include <gtkmm/widget.h>

#include <filesystem>
#include <string>

#include "app/Strings.h"
#include "app/Widgets.h"

namespace ardeno::gtk {

// Binds the text domain to the installed (or build-tree) catalogue folder.
void setUpTranslations();

// The name assistive technologies read for a widget: for one that shows no text of its own, or
// whose text is not what it should be called (a mnemonic, a symbol).
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);
// The view's opacity and whether it takes input: a fully transparent control (the first-use guide
// and the camera's strip button fade some out) must not catch clicks.
void bindAlpha(Gtk::Widget& widget, const ViewModel& model);

// The text as this system shows it: the editor's message keys that name a phone place are
// replaced by what happens here; every other text goes through the catalogue unchanged.
// libraryFolder is the photo library's folder, named in the texts that concern it.
std::string linuxText(const std::string& key, const std::filesystem::path& libraryFolder);

}  // namespace ardeno::gtk
