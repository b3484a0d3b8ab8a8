// The render panel's share buttons in the real window, on a desktop of the test's own (no portal,
// recording applications): what each button hands over and what it says when nothing can take it.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "RecordingDesktop.h"
#include "TempDirectory.h"
#include "gtk/ArdenoApplication.h"
#include "gtk/EditorWindow.h"
#include "gtk/GlibMainQueue.h"
#include "platform/ImageCodec.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::pump;
using test::runUntil;

// Made before anything asks GIO about applications; GTK keeps the virtual display it runs on.
test::RecordingDesktop& desktop = []() -> test::RecordingDesktop& {
    const char* shown = std::getenv("DISPLAY");
    const std::string display = shown ? shown : "";
    test::RecordingDesktop& made = test::RecordingDesktop::instance();
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return made;
}();

bool shownInPanel(Gtk::Button& button) { return button.get_visible() && button.get_parent()->get_visible(); }

class RenderPanelShareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::setUpWidgetTests(); }

    RenderPanelShareTest() {
        fs::create_directories(documents());
        defaults_ = std::make_unique<UserDefaults>(dir_.path() / "config");
        delegate_ = std::make_unique<AppDelegate>(*defaults_, documents());
    }

    ~RenderPanelShareTest() override {
        if (window_) {
            window_->set_visible(false);
            window_.reset();
        }
        pump(std::chrono::milliseconds(20));
        desktop.unregisterAll();
    }

    fs::path documents() const { return dir_.path() / "Documents"; }

    // A window with the sample photo, saved: the render panel is up and "ArdenoFilm.jpeg" written.
    EditorWindow& saveInWindow() {
        EditorStartServices services;
        services.library = std::make_shared<PhotoLibrary>(dir_.path() / "library");
        services.location = std::make_shared<FixedLocationService>(std::nullopt);
        services.fixedLocation = true;
        window_ = std::make_unique<EditorWindow>(*delegate_, shell_, EditorWindowOptions{800, 640, services});
        window_->present();
        EXPECT_TRUE(runUntil([&] { return window_->preview().texture() != nullptr; }));
        window_->save();
        EXPECT_TRUE(runUntil([&] { return !window_->busy() && window_->renderPanel().get_reveal_child(); }));
        return *window_;
    }

    std::vector<std::uint8_t> bytesOf(const fs::path& path) { return readFileBytes(path).value(); }

    test::TempDirectory dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<AppDelegate> delegate_;
    Application shell_;
    std::unique_ptr<EditorWindow> window_;
};

TEST_F(RenderPanelShareTest, MailAndOpenWithHandTheSavedPhotoToTheDesktopsApplications) {
    desktop.registerRecorder("mailer", "Mailer", {"x-scheme-handler/mailto"}, "%u");
    desktop.registerRecorder("viewer", "Viewer", {"image/jpeg"}, "%f");
    EditorWindow& window = saveInWindow();
    ShareBar& bar = window.shareBar();
    for (Gtk::Button* shown :
         {&bar.shareButton(), &bar.mailButton(), &bar.instagramButton(), &bar.tumblrButton()})
        EXPECT_TRUE(shownInPanel(*shown)) << shown->get_tooltip_text();
    for (Gtk::Button* hidden : {&bar.twitterButton(), &bar.facebookButton(), &bar.weiboButton()})
        EXPECT_FALSE(shownInPanel(*hidden)) << "no social composers on this desktop";
    // The saved photo's bytes; "Share.jpeg" is made of them when a share asks.
    const auto share = bytesOf(documents() / "ArdenoFilm.jpeg");

    click(bar.mailButton());
    const auto mailed = desktop.waitForCalls("mailer", 1);
    ASSERT_EQ(mailed.size(), 1u);
    ASSERT_EQ(mailed[0].files.size(), mailed[0].arguments.size());
    EXPECT_NE(mailed[0].arguments[0].find("From%20Ardeno%20Film"), std::string::npos)
        << mailed[0].arguments[0];
    EXPECT_EQ(mailed[0].files[0], share) << "the attachment must be the saved photo";

    // Open With: GTK's chooser for photos (no portal here), whose choice starts the application.
    click(bar.shareButton());
    ASSERT_TRUE(bar.chooser() && GTK_IS_APP_CHOOSER_DIALOG(bar.chooser()));
    ASSERT_TRUE(window.editor().renderAndShare().presentedOpenInMenu);
    EXPECT_EQ(window.editor().renderAndShare().presentedOpenInMenu->applications.at(0).id, "viewer.desktop");
    // The desktop's default for photos comes selected; choosing it starts it with the file.
    GAppInfo* offered = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(bar.chooser()));
    ASSERT_NE(offered, nullptr);
    EXPECT_STREQ(g_app_info_get_id(offered), "viewer.desktop");
    g_object_unref(offered);
    gtk_dialog_response(GTK_DIALOG(bar.chooser()), GTK_RESPONSE_OK);
    EXPECT_EQ(bar.chooser(), nullptr);
    EXPECT_FALSE(window.editor().renderAndShare().presentedOpenInMenu);
    const auto opened = desktop.waitForCalls("viewer", 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].files.at(0), share);

    // Instagram without its application: the choice sheet; "Fit into Square" writes the square
    // variant and offers it to any photo application.
    click(bar.instagramButton());
    GtkWidget* sheet = window.notices().currentDialog();
    ASSERT_TRUE(sheet && ADW_IS_MESSAGE_DIALOG(sheet));
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(sheet), "button1");
    ASSERT_TRUE(fs::exists(documents() / "ShareSquare.jpeg"));
    ASSERT_TRUE(window.editor().renderAndShare().presentedOpenInMenu);
    EXPECT_EQ(window.editor().renderAndShare().presentedOpenInMenu->file, documents() / "ShareSquare.jpeg");
    ASSERT_TRUE(bar.chooser() && GTK_IS_APP_CHOOSER_DIALOG(bar.chooser()));
    gtk_dialog_response(GTK_DIALOG(bar.chooser()), GTK_RESPONSE_CANCEL);
    EXPECT_FALSE(window.editor().renderAndShare().presentedOpenInMenu)
        << "a cancelled chooser leaves no menu behind";
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(desktop.calls("viewer").size(), 1u) << "a cancelled chooser starts nothing";
}

TEST_F(RenderPanelShareTest, WithNothingInstalledEachButtonSaysSoAtOnce) {
    EditorWindow& window = saveInWindow();
    ShareBar& bar = window.shareBar();
    const struct {
        Gtk::Button* button;
        const char* notice;
    } cases[] = {
        {&bar.mailButton(), "No mail program is set up, so nothing can be mailed from here."},
        {&bar.shareButton(), "No application that opens photos is installed."},
        {&bar.tumblrButton(), "No application that opens photos is installed."},
    };
    for (const auto& c : cases) {
        const std::size_t before = window.notices().shown().size();
        click(*c.button);  // no main loop turn in between: nothing is waited for
        ASSERT_EQ(window.notices().shown().size(), before + 1);
        EXPECT_EQ(window.notices().shown().back(), c.notice);
        EXPECT_EQ(bar.chooser(), nullptr);
    }
}

}  // namespace
}  // namespace ardeno::gtk
