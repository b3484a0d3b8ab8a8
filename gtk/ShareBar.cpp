/*
 * Binds a row of share buttons to the editor's share models and shows what the share operations
 * leave behind. A click runs a ViewController operation and then refresh(), which copies button
 * state, shows a pending notice as a toast and opens or closes the chooser to match
 * presentedOpenInMenu. The chooser's answer goes back to the editor through chooserAnswered(),
 * which refreshes again. Mail and open-in answers can arrive long after the click, so the services
 * are wrapped to refresh the bar at that point, guarded by alive_ because the bar may be gone by
 * then.
 */
#include "gtk/ShareBar.h"

#include <gio/gio.h>

#include <functional>

#include "app/ViewController.h"
#include "gtk/Text.h"

namespace ardeno::gtk {

namespace {

// The content type the desktop chooser lists applications for.
constexpr const char* kPhotoType = "image/jpeg";

// Passes a late answer on to the editor, then refreshes the window so what it set is shown.
class RefreshingMailComposer final : public MailComposer {
public:
    RefreshingMailComposer(std::shared_ptr<MailComposer> inner, std::function<void()> after)
        : inner_(std::move(inner)), after_(std::move(after)) {}
    bool canSendMail() override { return inner_->canSendMail(); }
    void compose(const MailMessage& message,
                 std::function<void(MailComposeResult, const std::string&)> didFinish) override {
        // done runs first because after refreshes from the state that done sets. Both are held by
        // the callback itself, so it does not depend on this wrapper when the answer comes.
        inner_->compose(message, [done = std::move(didFinish), after = after_](MailComposeResult result,
                                                                               const std::string& error) {
            done(result, error);
            after();
        });
    }

private:
    std::shared_ptr<MailComposer> inner_;
    std::function<void()> after_;
};

// The same wrapping for the open-in service. Only the desktop chooser call answers through a
// callback; the other calls return their result directly and are passed straight on.
class RefreshingOpenInService final : public OpenInService {
public:
    RefreshingOpenInService(std::shared_ptr<OpenInService> inner, std::function<void()> after)
        : inner_(std::move(inner)), after_(std::move(after)) {}
    bool hasDesktopChooser() override { return inner_->hasDesktopChooser(); }
    void openWithDesktopChooser(const std::filesystem::path& file,
                                std::function<void(Expected<void>)> done) override {
        inner_->openWithDesktopChooser(file, [done = std::move(done), after = after_](Expected<void> opened) {
            done(std::move(opened));
            after();
        });
    }
    std::vector<ApplicationEntry> applicationsForContentType(const std::string& contentType) override {
        return inner_->applicationsForContentType(contentType);
    }
    std::optional<ApplicationEntry> applicationForURLScheme(const std::string& scheme) override {
        return inner_->applicationForURLScheme(scheme);
    }
    Expected<void> launch(const std::string& applicationId, const std::filesystem::path& file) override {
        return inner_->launch(applicationId, file);
    }

private:
    std::shared_ptr<OpenInService> inner_;
    std::function<void()> after_;
};

// Icon and label sit in a content widget rather than in the button's own label, so the accessible
// name is set explicitly.
void setContent(Gtk::Button& button, const char* icon, const char* label) {
    GtkWidget* content = adw_button_content_new();
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(content), icon);
    adw_button_content_set_label(ADW_BUTTON_CONTENT(content), label);
    gtk_button_set_child(GTK_BUTTON(button.gobj()), content);
    setAccessibleLabel(button, label);
    button.add_css_class("share-button");
}

}  // namespace

ShareBar::ShareBar(EditorHost& host, Gtk::Window& parent, Notices& notices, Gtk::Box& row)
    : host_(host), parent_(parent), notices_(notices) {
    // The callbacks go to the editor, which may keep them longer than this bar lives. They hold a
    // weak pointer and touch this only while alive_ still exists.
    std::weak_ptr<char> alive = alive_;
    auto after = [alive, this] {
        if (alive.lock()) refresh();
    };
    ShareServices services;
    services.mail = std::make_shared<RefreshingMailComposer>(std::make_shared<DesktopMailComposer>(), after);
    services.openIn =
        std::make_shared<RefreshingOpenInService>(std::make_shared<DesktopOpenInService>(), after);
    host_.editor().setShareServices(std::move(services));

    setContent(share_, "document-send-symbolic", _("Open With…"));
    share_.set_tooltip_text(_("Open the saved photo in another application"));
    setContent(mail_, "mail-send-symbolic", _("Mail"));
    mail_.set_tooltip_text(_("Send the saved photo by mail"));
    setContent(instagram_, "camera-photo-symbolic", _("Instagram"));
    setContent(tumblr_, "document-edit-symbolic", _("Tumblr"));
    twitter_.set_label(_("Twitter"));
    facebook_.set_label(_("Facebook"));
    weibo_.set_label(_("Weibo"));

    // Each button runs its operation and then the window's refresh, which shows what it left.
    const std::pair<Gtk::Button*, void (ViewController::*)()> actions[] = {
        {&share_, &ViewController::shareImage},         {&mail_, &ViewController::shareEmail},
        {&instagram_, &ViewController::shareInstagram}, {&tumblr_, &ViewController::shareTumblr},
        {&twitter_, &ViewController::shareTwitter},     {&facebook_, &ViewController::shareFacebook},
        {&weibo_, &ViewController::shareWeibo},
    };
    for (const auto& [button, action] : actions) {
        // The lambda takes its own copy of the member pointer, since the loop variable ends with
        // each pass.
        button->signal_clicked().connect([this, action = action] {
            // A click while the host is busy is dropped, not queued.
            if (host_.busy()) return;
            (host_.editor().*action)();
            refresh();
        });
        flow_.append(*button);
    }
    // On a narrow window the buttons wrap onto a second line rather than widening the panel.
    flow_.set_selection_mode(Gtk::SelectionMode::NONE);
    // Seven matches the number of buttons, so a wide enough window shows them all on one line.
    flow_.set_max_children_per_line(7);
    flow_.set_min_children_per_line(2);
    flow_.set_column_spacing(8);
    flow_.set_row_spacing(8);
    flow_.set_hexpand(true);
    flow_.set_valign(Gtk::Align::CENTER);
    flow_.add_css_class("share-buttons");
    // Prepended, so the buttons come before whatever the row already holds.
    row.prepend(flow_);
    // A render enables the buttons (there is a photo to share) and closing it hides them.
    renderChanges_ = Subscription(host_.editor().renderPanelChanged, [this] { refresh(); });
    // An answer to a share's choice sheet (pressed in the window's alert) may leave a menu or a
    // notice to show.
    screenChanges_ = Subscription(host_.editor().changes, [this] { refresh(); });
}

// alive_ goes first, which turns late service answers into no-ops. An open chooser is disconnected
// before it is destroyed, so it cannot answer to a bar that is going away. The subscriptions are
// the last members and so are released before the buttons that refresh() writes to.
ShareBar::~ShareBar() {
    alive_.reset();
    if (chooser_) {
        g_signal_handlers_disconnect_by_data(chooser_, this);
        gtk_window_destroy(GTK_WINDOW(chooser_));
    }
}

// Can run at any time and repeatedly: button state is simply copied again, a notice is consumed
// when shown, and the chooser changes only when it disagrees with the model.
void ShareBar::refresh() {
    ViewController& editor = host_.editor();
    const std::pair<Gtk::Button*, const Button*> bound[] = {
        {&share_, &editor.buttonShare},         {&mail_, &editor.buttonEmail},
        {&instagram_, &editor.buttonInstagram}, {&tumblr_, &editor.buttonTumblr},
        {&twitter_, &editor.buttonTwitter},     {&facebook_, &editor.buttonFacebook},
        {&weibo_, &editor.buttonWeibo},
    };
    for (const auto& [widget, model] : bound) {
        // The flow box wraps each button in a child of its own; that child is what hides.
        if (auto* child = widget->get_parent()) child->set_visible(!model->hidden);
        // The button is set as well as its wrapper, so its own visible state also follows the
        // model.
        widget->set_visible(!model->hidden);
        widget->set_sensitive(model->enabled);
    }
    if (editor.shareNotice) {
        // Copied and reset before the toast, so that a later refresh() does not show the same
        // notice again.
        const std::string text = *editor.shareNotice;
        editor.shareNotice.reset();
        notices_.toast(_(text.c_str()));
    }
    // A menu without a chooser opens one, and a chooser without a menu is closed. When both or
    // neither exist nothing happens, so repeated refreshes do not stack dialogs.
    if (editor.presentedOpenInMenu && !chooser_)
        presentChooser();
    else if (!editor.presentedOpenInMenu && chooser_) {
        // The menu went away without an answer from this dialog. chooser_ is cleared and the
        // handler disconnected before the destroy, so the closing is not reported back as a
        // choice.
        GtkWidget* stale = chooser_;
        chooser_ = nullptr;
        g_signal_handlers_disconnect_by_data(stale, this);
        gtk_window_destroy(GTK_WINDOW(stale));
    }
}

// Requires presentedOpenInMenu to be set, as refresh() checks before calling. Either kind of
// dialog reports to chooserAnswered() with an application id, or with an empty string for no
// choice.
void ShareBar::presentChooser() {
    const OpenInMenu& menu = *host_.editor().presentedOpenInMenu;
    std::weak_ptr<char> alive = alive_;
    if (menu.typeIdentifier == "public.image") {
        // Any application that takes a photo: the desktop's chooser for the type.
        GtkWidget* dialog = gtk_app_chooser_dialog_new_for_content_type(
            parent_.gobj(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), kPhotoType);
        gtk_app_chooser_dialog_set_heading(GTK_APP_CHOOSER_DIALOG(dialog), _("Open the Photo With"));
        gtk_window_set_title(GTK_WINDOW(dialog), _("Open With"));
        // The desktop's default for photos first, where the model's menu also starts.
        gtk_app_chooser_widget_set_show_default(
            GTK_APP_CHOOSER_WIDGET(gtk_app_chooser_dialog_get_widget(GTK_APP_CHOOSER_DIALOG(dialog))), TRUE);
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer self) {
                             std::string id;
                             if (response == GTK_RESPONSE_OK)
                                 if (GAppInfo* app = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(d))) {
                                     if (const char* appId = g_app_info_get_id(app)) id = appId;
                                     g_object_unref(app);
                                 }
                             static_cast<ShareBar*>(self)->chooserAnswered(id);
                         }),
                         this);
        chooser_ = dialog;
    } else {
        // Aimed at the application itself: the question names it, one button per application.
        const std::string heading =
            menu.applications.size() == 1
                ? Glib::ustring::compose(_("Open the Photo in %1?"), menu.applications.front().name).raw()
                : std::string(_("Open the Photo With"));
        GtkWidget* dialog = adw_message_dialog_new(parent_.gobj(), heading.c_str(), nullptr);
        auto* ask = ADW_MESSAGE_DIALOG(dialog);
        adw_message_dialog_add_response(ask, "cancel", _("Cancel"));
        // The application ids double as response ids, so the answer needs no lookup table. With
        // one application named Viewer the heading asks about Viewer and the button says Open;
        // with two, each button carries its application's name.
        for (const auto& app : menu.applications) {
            const std::string label = menu.applications.size() == 1 ? std::string(_("Open")) : app.name;
            adw_message_dialog_add_response(ask, app.id.c_str(), label.c_str());
        }
        // This branch needs at least one application in the menu, because the first one becomes
        // the default.
        adw_message_dialog_set_default_response(ask, menu.applications.front().id.c_str());
        adw_message_dialog_set_close_response(ask, "cancel");
        g_signal_connect(
            dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer self) {
                // "cancel" and a null response both become the empty id that chooserAnswered()
                // reads as no choice.
                const std::string id = response && std::string(response) != "cancel" ? response : "";
                static_cast<ShareBar*>(self)->chooserAnswered(id);
            }),
            this);
        chooser_ = dialog;
    }
    gtk_window_set_destroy_with_parent(GTK_WINDOW(chooser_), TRUE);
    gtk_window_present(GTK_WINDOW(chooser_));
}

// Translates the chosen id into the index the editor expects. In a menu listing a, b and c, the
// answer b gives index 1; an empty id or one not in the menu leaves -1 and cancels.
void ShareBar::chooserAnswered(const std::string& applicationId) {
    GtkWidget* dialog = chooser_;
    // Cleared before the editor is called, so that a refresh() set off by its changes does not
    // take the answered dialog for a stale one and destroy it. The local pointer is kept for
    // closing it below.
    chooser_ = nullptr;
    ViewController& editor = host_.editor();
    int index = -1;
    if (editor.presentedOpenInMenu)
        for (std::size_t i = 0; i < editor.presentedOpenInMenu->applications.size(); ++i)
            if (editor.presentedOpenInMenu->applications[i].id == applicationId) index = static_cast<int>(i);
    if (index >= 0) {
        editor.openInMenuChoose(index);  // starts the application and returns at once
    } else {
        editor.openInMenuCancel();
        // The chooser's full list reaches applications that do not say they open photos.
        if (!applicationId.empty()) notices_.toast(_("That application does not open photos."));
    }
    // The message dialog closes itself after its answer; the chooser is closed here.
    if (dialog && GTK_IS_APP_CHOOSER_DIALOG(dialog)) gtk_window_destroy(GTK_WINDOW(dialog));
    // With chooser_ already null, this can also open a new menu if the editor presents one.
    refresh();
}

}  // namespace ardeno::gtk
