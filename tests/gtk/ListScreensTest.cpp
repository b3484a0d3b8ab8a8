// The filter list, favourites and settings windows on real widgets (under a virtual display),
// opened from the editor window and driven by real pointer input where it matters.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "TempDirectory.h"
#include "app/FilmCatalogue.h"
#include "app/ListViewController.h"
#include "app/SettingViewController.h"
#include "gtk/ArdenoApplication.h"
#include "gtk/EditorWindow.h"
#include "gtk/GlibMainQueue.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

namespace fs = std::filesystem;
using test::dragOnScreen;
using test::pump;
using test::runUntil;
using test::screenPoint;
using test::screenshot;

// Opens the filter list and settings windows from a real EditorWindow and compares what the
// widgets show with the editor's state and the stored defaults. The constructor stores a known
// filter list first, and each test then calls openWindow() before it reaches for a dialog. Windows
// appear and go while the main loop runs, so the tests wait with runUntil before going on. Stored
// values are read back through a second UserDefaults on the same directory.
class ListScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::setUpWidgetTests(); }

    ListScreensTest() {
        fs::create_directories(dir_.path() / "Documents");
        defaults_ = std::make_unique<UserDefaults>(dir_.path() / "config");
        delegate_ = std::make_unique<AppDelegate>(*defaults_, dir_.path() / "Documents");
        delegate_->application(shell_);
        // "Cafe" goes last, at index 3 behind "Mood", so that dragging it up one row gives a
        // different order.
        defaults_->setStringArray({kNoFilmCategory, kTolvennaCategory, kMoodCategory, "Cafe"},
                                  kFilterListKey);
        EXPECT_TRUE(defaults_->synchronize().ok());
    }

    // The window goes first, while the delegate and defaults it works with still exist, and the
    // loop then runs briefly to finish what its closing left pending.
    ~ListScreensTest() override {
        if (window_) {
            window_->set_visible(false);
            window_.reset();
        }
        pump(std::chrono::milliseconds(20));
    }

    // The window belongs to window_, so the returned reference is good only until the fixture
    // resets it or this is called again.
    EditorWindow& openWindow() {
        EditorStartServices services;
        services.library = std::make_shared<PhotoLibrary>(dir_.path() / "library");
        services.location = std::make_shared<FixedLocationService>(std::nullopt);
        services.fixedLocation = true;
        window_ =
            std::make_unique<EditorWindow>(*delegate_, shell_, EditorWindowOptions{1000, 700, services});
        window_->present();
        pump(std::chrono::milliseconds(300));
        return *window_;
    }

    // Members are destroyed in reverse order: the delegate refers to the defaults, and the window
    // to the delegate and shell_, so each must be declared after what it uses.
    test::TempDirectory dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<AppDelegate> delegate_;
    Application shell_;
    std::unique_ptr<EditorWindow> window_;
};

TEST_F(ListScreensTest, DraggingACategoryReordersTheStripAndTheStoredList) {
    EditorWindow& window = openWindow();
    ASSERT_EQ(window.filmPanel().categoryCell(2)->get_label(), "Mood");
    window.editor().filterList();
    ASSERT_TRUE(runUntil([&] { return window.listDialog() && window.listDialog()->get_mapped(); }));
    ListDialog& dialog = *window.listDialog();
    // The first click on this button starts editing, which brings the reorder controls; the second
    // ends it.
    g_signal_emit_by_name(dialog.editButton().gobj(), "clicked");
    pump(std::chrono::milliseconds(300));
    ListPage& page = dialog.filterListPage();
    ASSERT_TRUE(page.screen().displayedCell(3).showsReorderControl);

    // The row's drag handle is the last thing in it; drop it on the third row.
    Gtk::Widget* handle = page.row(3)->get_child()->get_last_child();
    // Before layout the handle has no width, and its centre would be no place to press.
    ASSERT_TRUE(runUntil([&] { return handle->get_mapped() && handle->get_width() > 0; }));
    pump(std::chrono::milliseconds(200));
    int hx = 0, hy = 0, tx = 0, ty = 0;
    ASSERT_TRUE(screenPoint(*handle, handle->get_width() / 2.0, handle->get_height() / 2.0, hx, hy));
    Gtk::Widget& target = *page.row(2);
    // Both points are taken before the drag, while the rows still stand in their old order.
    ASSERT_TRUE(screenPoint(target, target.get_width() / 2.0, target.get_height() / 2.0, tx, ty));
    dragOnScreen(hx, hy, tx, ty, 10, std::chrono::milliseconds(50));
    // Index 3 dropped on index 2 turns None, Tolvenna, Mood, Cafe into None, Tolvenna, Cafe, Mood.
    ASSERT_TRUE(runUntil([&] { return page.screen().listArray()[2] == "Cafe"; }));
    pump(std::chrono::milliseconds(100));

    screenshot(GTK_WIDGET(dialog.gobj()), "filter-list-editing");
    g_signal_emit_by_name(dialog.editButton().gobj(), "clicked");  // Done stores the list
    const std::vector<std::string> reordered{kNoFilmCategory, kTolvennaCategory, "Cafe", kMoodCategory};
    ASSERT_TRUE(runUntil([&] { return window.filmPanel().categoryCell(2)->get_label() == "Cafe"; }));
    // A fresh UserDefaults sees what was written to the directory, not just what defaults_ holds
    // in memory.
    EXPECT_EQ(UserDefaults(dir_.path() / "config").stringArrayForKey(kFilterListKey), reordered);

    // The second row leads to the favourites.
    g_signal_emit_by_name(page.list().gobj(), "row-activated", page.row(1)->gobj());
    ASSERT_TRUE(runUntil([&] { return dialog.showingFavourites(); }));
    ASSERT_EQ(dialog.favouritesPage()->screen().numberOfRowsInSection(), 10);
    g_signal_emit_by_name(dialog.editButton().gobj(), "clicked");
    screenshot(GTK_WIDGET(dialog.gobj()), "favourites");
    g_signal_emit_by_name(dialog.editButton().gobj(), "clicked");
    // The leading button goes back while the favourites are shown and closes the dialog from the
    // list itself, so the wait below must finish before it is clicked again.
    g_signal_emit_by_name(dialog.leadingButton().gobj(), "clicked");  // back
    ASSERT_TRUE(runUntil([&] { return !dialog.showingFavourites() && !dialog.favouritesPage(); }));

    // Closing the window is the screen's Close: the editor shows the category it highlights.
    g_signal_emit_by_name(dialog.leadingButton().gobj(), "clicked");
    ASSERT_TRUE(runUntil([&] { return window.listDialog() == nullptr; }));
    // Row 1 is still Tolvenna, since the drag only swapped rows 2 and 3.
    EXPECT_EQ(window.editor().filterTableCategory.selectedRow, 1);
    EXPECT_EQ(window.editor().filterCategoryName(), kTolvennaCategory);
}

TEST_F(ListScreensTest, SettingsWindowChecksTheStoredChoiceAndStoresANewOne) {
    defaults_->setInteger(7, kLaunchbyDefaultKey);  // out of range: no check
    ASSERT_TRUE(defaults_->synchronize().ok());
    EditorWindow& window = openWindow();
    window.editor().settingOpen();
    ASSERT_TRUE(runUntil([&] { return window.settingsWindow() != nullptr; }));
    SettingsWindow& settings = *window.settingsWindow();
    // Section 0 offers values 0 to 2, so a stored 7 matches no row; section 1 keeps its own check.
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(settings.checked(0, row));
    EXPECT_TRUE(settings.checked(1, 0));

    g_signal_emit_by_name(settings.row(0, 2), "activated");
    EXPECT_TRUE(settings.checked(0, 2));
    // The test doesn't synchronize here: activating the row must itself write its index, 2, to the
    // directory.
    EXPECT_EQ(UserDefaults(dir_.path() / "config").integerForKey(kLaunchbyDefaultKey), 2);
    screenshot(GTK_WIDGET(settings.window()), "settings");

    settings.close();
    // The settings reference must not be used after this wait, as the editor window has let go of
    // its settings window.
    ASSERT_TRUE(runUntil([&] { return window.settingsWindow() == nullptr; }));
    EXPECT_FALSE(window.editor().settingViewController());
}

}  // namespace
}  // namespace ardeno::gtk
