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
using test::pump;
using test::runUntil;

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Where a point of a widget is on the screen: the window's place (from the X server) plus the
// point's place in the window's surface.
bool screenPoint(Gtk::Widget& widget, const std::string& windowTitle, int& x, int& y) {
    auto* native = gtk_widget_get_native(widget.gobj());
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width() / 2.0),
                                              static_cast<float>(widget.get_height() / 2.0));
    graphene_point_t out;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &in, &out)) return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    const std::string command = "xdotool search --sync --onlyvisible --name '" + windowTitle +
                                "' getwindowgeometry --shell | head -3";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    int wx = -1, wy = -1;
    char line[128];
    while (fgets(line, sizeof line, pipe)) {
        std::sscanf(line, "X=%d", &wx);
        std::sscanf(line, "Y=%d", &wy);
    }
    pclose(pipe);
    x = wx + static_cast<int>(out.x + sx);
    y = wy + static_cast<int>(out.y + sy);
    return wx >= 0 && wy >= 0;
}

// With ARDENO_SCREENSHOT_DIR set (scripts/widget-screenshots.sh), the windows are saved there.
void screenshot(GtkWidget* widget, const std::string& name) {
    const char* dir = std::getenv("ARDENO_SCREENSHOT_DIR");
    if (!dir) return;
    runUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0; });
    pump(std::chrono::milliseconds(1000));  // page transitions end
    test::saveWidgetPNG(widget, std::string(dir) + "/" + name + ".png");
}

class ListScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::setUpWidgetTests(); }

    ListScreensTest() {
        fs::create_directories(dir_.path() / "Documents");
        defaults_ = std::make_unique<UserDefaults>(dir_.path() / "config");
        delegate_ = std::make_unique<AppDelegate>(*defaults_, dir_.path() / "Documents");
        delegate_->application(shell_);
        defaults_->setStringArray({kNoFilmCategory, kTolvennaCategory, kMoodCategory, "Cafe"},
                                  kFilterListKey);
        EXPECT_TRUE(defaults_->synchronize().ok());
    }

    ~ListScreensTest() override {
        if (window_) {
            window_->set_visible(false);
            window_.reset();
        }
        pump(std::chrono::milliseconds(20));
    }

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
    g_signal_emit_by_name(dialog.editButton().gobj(), "clicked");
    pump(std::chrono::milliseconds(300));
    ListPage& page = dialog.filterListPage();
    ASSERT_TRUE(page.screen().displayedCell(3).showsReorderControl);

    // The row's drag handle is the last thing in it; drop it on the third row.
    Gtk::Widget* handle = page.row(3)->get_child()->get_last_child();
    ASSERT_TRUE(runUntil([&] { return handle->get_mapped() && handle->get_width() > 0; }));
    pump(std::chrono::milliseconds(200));
    int hx = 0, hy = 0, tx = 0, ty = 0;
    ASSERT_TRUE(screenPoint(*handle, "Filter List", hx, hy));
    ASSERT_TRUE(screenPoint(*page.row(2), "Filter List", tx, ty));
    run("xdotool mousemove " + std::to_string(hx) + " " + std::to_string(hy) + " mousedown 1");
    pump(std::chrono::milliseconds(150));
    for (int step = 1; step <= 10; ++step) {
        run("xdotool mousemove " + std::to_string(hx + (tx - hx) * step / 10) + " " +
            std::to_string(hy + (ty - hy) * step / 10));
        pump(std::chrono::milliseconds(50));
    }
    run("xdotool mouseup 1");
    ASSERT_TRUE(runUntil([&] { return page.screen().listArray()[2] == "Cafe"; }));
    pump(std::chrono::milliseconds(100));

    screenshot(GTK_WIDGET(dialog.gobj()), "filter-list-editing");
    g_signal_emit_by_name(dialog.editButton().gobj(), "clicked");  // Done stores the list
    const std::vector<std::string> reordered{kNoFilmCategory, kTolvennaCategory, "Cafe", kMoodCategory};
    ASSERT_TRUE(runUntil([&] { return window.filmPanel().categoryCell(2)->get_label() == "Cafe"; }));
    EXPECT_EQ(UserDefaults(dir_.path() / "config").stringArrayForKey(kFilterListKey), reordered);

    // The second row leads to the favourites.
    g_signal_emit_by_name(page.list().gobj(), "row-activated", page.row(1)->gobj());
    ASSERT_TRUE(runUntil([&] { return dialog.showingFavourites(); }));
    ASSERT_EQ(dialog.favouritesPage()->screen().numberOfRowsInSection(), 10);
    g_signal_emit_by_name(dialog.editButton().gobj(), "clicked");
    screenshot(GTK_WIDGET(dialog.gobj()), "favourites");
    g_signal_emit_by_name(dialog.editButton().gobj(), "clicked");
    g_signal_emit_by_name(dialog.leadingButton().gobj(), "clicked");  // back
    ASSERT_TRUE(runUntil([&] { return !dialog.showingFavourites() && !dialog.favouritesPage(); }));

    // Closing the window is the screen's Close: the editor shows the favourites category.
    g_signal_emit_by_name(dialog.leadingButton().gobj(), "clicked");
    ASSERT_TRUE(runUntil([&] { return window.listDialog() == nullptr; }));
    EXPECT_EQ(window.editor().filterCategoryName(), kFavoriteCategory);
}

TEST_F(ListScreensTest, SettingsWindowChecksTheStoredChoiceAndStoresANewOne) {
    defaults_->setInteger(7, kLaunchbyDefaultKey);  // out of range: no check
    ASSERT_TRUE(defaults_->synchronize().ok());
    EditorWindow& window = openWindow();
    window.editor().settingOpen();
    ASSERT_TRUE(runUntil([&] { return window.settingsWindow() != nullptr; }));
    SettingsWindow& settings = *window.settingsWindow();
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(settings.checked(0, row));
    EXPECT_TRUE(settings.checked(1, 0));

    g_signal_emit_by_name(settings.row(0, 2), "activated");
    EXPECT_TRUE(settings.checked(0, 2));
    EXPECT_EQ(UserDefaults(dir_.path() / "config").integerForKey(kLaunchbyDefaultKey), 2);
    screenshot(GTK_WIDGET(settings.window()), "settings");

    settings.close();
    ASSERT_TRUE(runUntil([&] { return window.settingsWindow() == nullptr; }));
    EXPECT_FALSE(window.editor().settingViewController());
}

}  // namespace
}  // namespace ardeno::gtk
