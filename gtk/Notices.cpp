#include "gtk/Notices.h"

#include <algorithm>

#include "gtk/Text.h"

namespace ardeno::gtk {

namespace {

// A toast's title that is never cut: it wraps over as many lines as it needs.
GtkWidget* toastTitle(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
    // A wrapping label asks only for its longest word; a short text keeps its line.
    gtk_label_set_width_chars(GTK_LABEL(label), static_cast<int>(std::min<std::size_t>(
                                                    g_utf8_strlen(text.c_str(), -1), 26)));
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

// Longer than this, or on several lines, a text is too much for a toast.
constexpr std::size_t kToastLength = 110;

}  // namespace

void Notices::toast(const std::string& text) {
    shown_.push_back(text);
    // GTK's own toast title shows one line and cuts the rest; this one wraps. A text too long for
    // a toast shows its head (up to the colon or the first line), and the whole text is a press on
    // Details away.
    const bool whole = text.size() <= kToastLength && text.find('\n') == std::string::npos;
    std::string head = text;
    if (!whole) {
        head = text.substr(0, std::min(text.find(": "), text.find('\n')));
        if (head == text || head.size() > kToastLength) head = _("There is more to this notice");
    }
    AdwToast* toast = adw_toast_new(head.c_str());
    adw_toast_set_custom_title(toast, toastTitle(head));
    adw_toast_set_timeout(toast, whole ? 5 : 10);
    if (!whole) {
        adw_toast_set_button_label(toast, _("_Details"));
        struct Details {
            GtkWindow* parent;
            std::string heading, body;
        };
        g_signal_connect_data(
            toast, "button-clicked", G_CALLBACK(+[](AdwToast*, gpointer data) {
                const auto* details = static_cast<const Details*>(data);
                GtkWidget* dialog =
                    adw_message_dialog_new(details->parent, details->heading.c_str(), details->body.c_str());
                adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "close", _("_Close"));
                gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
                gtk_window_present(GTK_WINDOW(dialog));
            }),
            new Details{parent_.gobj(), head, text},
            [](gpointer data, GClosure*) { delete static_cast<Details*>(data); }, GConnectFlags(0));
    }
    adw_toast_overlay_add_toast(overlay_, toast);
}

void Notices::alert(const Alert& alert) {
    const std::string body = linuxText(alert.message, libraryFolder_);
    shown_.push_back(body);
    // Without a title, the message's first line heads the dialog and the rest is its body.
    std::string heading = alert.title.empty() ? std::string() : std::string(_(alert.title.c_str()));
    std::string text = body;
    if (heading.empty()) {
        const auto newline = body.find('\n');
        heading = body.substr(0, newline);
        text = newline == std::string::npos ? std::string() : body.substr(newline + 1);
    }
    GtkWidget* dialog =
        adw_message_dialog_new(parent_.gobj(), heading.c_str(), text.empty() ? nullptr : text.c_str());
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    for (std::size_t i = 0; i < alert.actions.size(); ++i) {
        const std::string id = "button" + std::to_string(i);
        adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), id.c_str(),
                                        _(alert.actions[i].title.c_str()));
    }
    if (alert.actions.empty()) adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "close", _("OK"));
    using Pressed = std::pair<Alert, std::function<void()>>;
    auto* copy = new Pressed(alert, afterPress_);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
            const auto* pressed = static_cast<const Pressed*>(data);
            const Alert* a = &pressed->first;
            const std::string id = response ? response : "";
            if (id.rfind("button", 0) == 0) {
                const std::size_t index = std::stoul(id.substr(6));
                if (index < a->actions.size()) a->press(a->actions[index].title);
                if (pressed->second) pressed->second();
            }
        }),
        copy, [](gpointer data, GClosure*) { delete static_cast<Pressed*>(data); }, GConnectFlags(0));
    using Owner = std::weak_ptr<Notices*>;
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
            if (auto owner = static_cast<Owner*>(data)->lock())
                if ((*owner)->dialog_ == w) (*owner)->dialog_ = nullptr;
        }),
        new Owner(self_), [](gpointer data, GClosure*) { delete static_cast<Owner*>(data); },
        GConnectFlags(0));
    dialog_ = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace ardeno::gtk
