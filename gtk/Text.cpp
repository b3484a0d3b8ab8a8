#include "gtk/Text.h"

#include <glibmm/ustring.h>

#include <clocale>

#ifndef ARDENO_LOCALE_DIR
#define ARDENO_LOCALE_DIR "/usr/share/locale"
#endif

namespace ardeno::gtk {

void setUpTranslations() {
    std::setlocale(LC_ALL, "");
    const char* dir = std::getenv("ARDENO_LOCALE_DIR");
    bindtextdomain(kTextDomain, dir && *dir ? dir : ARDENO_LOCALE_DIR);
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    textdomain(kTextDomain);
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

std::string linuxText(const std::string& key, const std::filesystem::path& libraryFolder) {
    // The editor's own keys carry their Linux wording in the one string table.
    if (key == kSavedInCameraRollText || key == kPhotosRefusedText)
        return localizedString(key.c_str(), {{"folder", libraryFolder.string()}});
    if (key == "To use Camera\nSettings > Privacy > Camera\n > Ardeno Tolvenna App [On]")
        return _(
            "Ardeno Film cannot use the camera.\nCheck that no other program holds it and that you may use "
            "video devices.");
    return key.empty() ? key : std::string(_(key.c_str()));
}

}  // namespace ardeno::gtk
