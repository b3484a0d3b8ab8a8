#include "gtk/Text.h"

#include <glibmm/ustring.h>

#include <clocale>

#include "platform/Resources.h"

#ifndef ARDENO_LOCALE_DIR
#define ARDENO_LOCALE_DIR "/usr/share/locale"
#endif

namespace ardeno::gtk {

void setUpTranslations() {
    std::setlocale(LC_ALL, "");
    std::string dir = ARDENO_LOCALE_DIR;
    // A non-empty environment value wins, then the share directory that was found, then the
    // configured path; a variable set to nothing counts as unset.
    if (const char* env = std::getenv("ARDENO_LOCALE_DIR"); env && *env)
        dir = env;
    else if (const auto share = installedShareDirectory(); !share.empty())
        dir = (share / "locale").string();  // installed with another prefix than configured
    bindtextdomain(kTextDomain, dir.c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    textdomain(kTextDomain);
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    // GTK joins the label with the texts of the widgets it is labelled by (a button's own label,
    // mnemonic underscore and all): the name given here is the whole name.
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

void bindAlpha(Gtk::Widget& widget, const ViewModel& model) {
    widget.set_opacity(model.alpha);
    // At an alpha of 0.005 clicks pass through to what lies behind, at 0.02 the widget catches
    // them.
    widget.set_can_target(model.alpha > 0.01);
}

std::string linuxText(const std::string& key, const std::filesystem::path& libraryFolder) {
    // The editor's own keys carry their Linux wording in the one string table.
    if (key == kSavedInCameraRollText || key == kPhotosRefusedText)
        return localizedString(key.c_str(), {{"folder", libraryFolder.string()}});
    if (key == "To use Camera\nSettings > Privacy > Camera\n > Ardeno Tolvenna App [On]")
        return _(
            "Ardeno Film cannot use the camera.\nCheck that no other program holds it and that you may use "
            "video devices.");
    // gettext answers the empty msgid with the catalogue's header entry, so an empty key must not
    // reach it.
    return key.empty() ? key : std::string(_(key.c_str()));
}

}  // namespace ardeno::gtk
