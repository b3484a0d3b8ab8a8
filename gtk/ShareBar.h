// The render panel's share buttons, bound to the editor's share models: open with another
// application, mail, Instagram and Tumblr (the social composers' buttons stay hidden where the
// models hide them). What an action could not do is shown as a toast; the open-with menu opens the
// desktop's application chooser, whose choice starts the application with the file.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>

#include "app/Widgets.h"
#include "gtk/EditorHost.h"
#include "gtk/Notices.h"

namespace ardeno::gtk {

class ShareBar {
public:
    // Puts the buttons at the start of `row` and gives the editor share services whose late
    // answers (a mail program's result, the portal chooser's) the bar shows.
    ShareBar(EditorHost& host, Gtk::Window& parent, Notices& notices, Gtk::Box& row);
    ~ShareBar();
    ShareBar(const ShareBar&) = delete;
    ShareBar& operator=(const ShareBar&) = delete;

    // Binds the buttons, shows a pending notice and opens a pending open-with menu: after each of
    // the bar's operations and answers, and when the render panel changes.
    void refresh();

    Gtk::Button& shareButton() { return share_; }
    Gtk::Button& mailButton() { return mail_; }
    Gtk::Button& instagramButton() { return instagram_; }
    Gtk::Button& tumblrButton() { return tumblr_; }
    Gtk::Button& twitterButton() { return twitter_; }
    Gtk::Button& facebookButton() { return facebook_; }
    Gtk::Button& weiboButton() { return weibo_; }
    // The open-with chooser on screen (GtkAppChooserDialog, or a question naming the one
    // application a menu is aimed at); null when none is.
    GtkWidget* chooser() const { return chooser_; }

private:
    void presentChooser();
    void chooserAnswered(const std::string& applicationId);

    EditorHost& host_;
    Gtk::Window& parent_;
    Notices& notices_;
    Gtk::FlowBox flow_;
    Gtk::Button share_, mail_, instagram_, tumblr_, twitter_, facebook_, weibo_;
    GtkWidget* chooser_ = nullptr;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    Subscription renderChanges_, screenChanges_;
};

}  // namespace ardeno::gtk
