/*
 * Builds a modal message dialog with three responses, presents it and returns without waiting. The
 * answer comes later through the dialog's response signal, whose string id is turned into a
 * SaveChangesAnswer for the callback.
 */
#include "gtk/SaveChangesQuestion.h"

#include <string>

#include "gtk/Text.h"

namespace ardeno::gtk {

GtkWidget* askSaveChanges(Gtk::Window& parent, std::function<void(SaveChangesAnswer)> answered) {
    GtkWidget* dialog = adw_message_dialog_new(
        parent.gobj(), _("Save changes?"),
        _("The edits to this photo have not been saved. If you do not save them, they are lost."));
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_responses(message, "cancel", _("_Cancel"), "discard", _("_Discard"), "save",
                                     _("_Save"), nullptr);
    adw_message_dialog_set_response_appearance(message, "discard", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_response_appearance(message, "save", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(message, "save");
    adw_message_dialog_set_close_response(message, "cancel");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    using Answered = std::function<void(SaveChangesAnswer)>;
    // The C callback cannot capture, so the function travels as heap-allocated user data. The
    // connection owns it: the destroy notify deletes it when the handler goes, so the handler
    // itself must not.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
            // Only the exact ids "save" and "discard" are matched. Anything else, a null response
            // included, becomes Cancel, so an unexpected id is not taken as leave to drop the
            // edits.
            const std::string id = response ? response : "";
            const SaveChangesAnswer answer = id == "save"      ? SaveChangesAnswer::Save
                                             : id == "discard" ? SaveChangesAnswer::Discard
                                                               : SaveChangesAnswer::Cancel;
            // The dialog closes itself after this signal; the answer may present other windows.
            (*static_cast<Answered*>(data))(answer);
        }),
        new Answered(std::move(answered)),
        [](gpointer data, GClosure*) { delete static_cast<Answered*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

}  // namespace ardeno::gtk
