// What a screen reader gets from the windows: every control it can land on has a name, and the
// film strips' cells say which film and which category they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/FilmCatalogue.h"
#include "gtk/CameraWindow.h"
#include "gtk/EditorWindow.h"
#include "tests/support/AccessibilityTestSupport.h"
#include "tests/support/EditorWindowFixture.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

using test::accessibleName;
using test::click;
using test::pump;
using test::runUntil;
using test::unnamedControls;

// Drives real editor and camera windows and reads back the accessible names of what they show.
// Each test opens an editor through the fixture and waits for its preview. Most then bring out
// further controls by clicking, saving or opening the camera, and gather those without a name.
// That list has to be empty, and joined prints it one entry per line when it isn't. Chosen
// controls are also compared with their exact text, since a wrong name would pass the first check.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += "\n  " + line;
    return out;
}

class AccessibilityTest : public test::EditorWindowFixture {
protected:
    // Set before a test body opens a window: without a camera the editor hides its camera button
    // and openCamera gives no window.
    AccessibilityTest() { setenv("ARDENO_CAMERA", "test-back", 1); }
    ~AccessibilityTest() override { unsetenv("ARDENO_CAMERA"); }

    EditorWindow& openWindow(int width, int height) {
        EditorWindow& window = presentWindow(width, height);
        // EXPECT, since ASSERT can't be used in a function that returns a value: a preview that
        // never fits fails the test, but the window is still returned.
        EXPECT_TRUE(runUntil([&] { return previewMatchesArea(); }));
        return window;
    }

    // The tree as it stands once the window has drawn it.
    std::vector<std::string> unnamedIn(Gtk::Widget& root) {
        pump(std::chrono::milliseconds(50));
        return unnamedControls(root.gobj());
    }
};

TEST_F(AccessibilityTest, EveryControlOfTheWideEditorHasAName) {
    EditorWindow& window = openWindow(1000, 700);
    // The message is built only on failure, from a second reading of the tree; the later checks
    // keep one list for both uses.
    EXPECT_EQ(unnamedIn(window), std::vector<std::string>{}) << joined(unnamedIn(window));
    // A chosen film shows the strength, Apply, the favourite and the random pick.
    click(*window.filmPanel().filmCell(2));
    // Without this, the list below could be empty just because the film's controls never appeared.
    ASSERT_TRUE(window.filmPanel().favoriteButton().get_visible());
    const auto unnamed = unnamedIn(window);
    EXPECT_TRUE(unnamed.empty()) << joined(unnamed);

    EXPECT_EQ(accessibleName(GTK_WIDGET(window.cameraButton().gobj())), "Camera");

    // The saved photo's share buttons too.
    window.save();
    // Waits for the revealed panel as well as the end of the work, so the share buttons are in the
    // tree when it is read.
    ASSERT_TRUE(runUntil([&] { return !window.busy() && window.renderPanel().get_reveal_child(); },
                         std::chrono::seconds(60)));
    const auto afterSave = unnamedIn(window);
    EXPECT_TRUE(afterSave.empty()) << joined(afterSave);
    EXPECT_EQ(accessibleName(GTK_WIDGET(window.filmPanel().favoriteButton().gobj())), "Favourite");
    EXPECT_EQ(accessibleName(GTK_WIDGET(window.filmPanel().randomButton().gobj())), "Random film");
}

TEST_F(AccessibilityTest, OpenAndSaveAreNamedWithoutTheirMnemonicInBothLayouts) {
    for (const auto& [width, height] : {std::pair{1000, 700}, std::pair{360, 720}}) {
        SCOPED_TRACE(width);
        EditorWindow& window = openWindow(width, height);
        std::vector<std::string> names;
        for (const auto& control : test::shownControls(GTK_WIDGET(window.headerBar().gobj())))
            names.push_back(control.name);
        // Whole strings are compared, so a name that kept its underscore, such as "_Open", counts
        // as missing.
        EXPECT_NE(std::find(names.begin(), names.end(), "Open"), names.end()) << joined(names);
        EXPECT_NE(std::find(names.begin(), names.end(), "Save"), names.end()) << joined(names);
        EXPECT_NE(std::find(names.begin(), names.end(), "Main Menu"), names.end()) << joined(names);
        // The narrow window's Edit tab shows the tools.
        if (window.layout() == LayoutKind::Narrow) {
            // This goes to the editor directly instead of through a widget, so the window is
            // refreshed before its tree is read.
            window.editor().menuAction(window.editor().buttonEdit);
            window.refresh();
        }
        const auto unnamed = unnamedIn(window);
        EXPECT_TRUE(unnamed.empty()) << joined(unnamed);
        closeWindow();
    }
}

TEST_F(AccessibilityTest, FilmCellsSayTheirFilmAndCategoryAndTheDashSaysNoFilm) {
    EditorWindow& window = openWindow(1000, 700);
    FilmPanel& films = window.filmPanel();
    ASSERT_EQ(window.editor().filterCategoryName(), kTolvennaCategory);
    // Cells count from 0 and names from 01, so cell 2 is "Film 03".
    EXPECT_EQ(accessibleName(GTK_WIDGET(films.filmCell(2)->gobj())), "Film 03 of Tolvenna");
    EXPECT_EQ(accessibleName(GTK_WIDGET(films.categoryCell(0)->gobj())), "No film");
    EXPECT_EQ(accessibleName(GTK_WIDGET(films.categoryCell(1)->gobj())), "Tolvenna");

    // Another category: the cells say it.
    click(*films.categoryCell(2));
    // Looked up again after the category change, and checked because the next line dereferences
    // it.
    ASSERT_TRUE(films.filmCell(0));
    EXPECT_EQ(accessibleName(GTK_WIDGET(films.filmCell(0)->gobj())), "Film 01 of Mood");
}

TEST_F(AccessibilityTest, EveryControlOfTheCameraWindowHasAName) {
    EditorWindow& window = openWindow(1000, 700);
    window.openCamera();
    ASSERT_TRUE(window.cameraWindow());
    CameraWindow& camera = *window.cameraWindow();
    ASSERT_TRUE(runUntil([&] { return camera.preview().texture() != nullptr; }));
    const auto unnamed = unnamedIn(camera);
    EXPECT_TRUE(unnamed.empty()) << joined(unnamed);
    EXPECT_EQ(accessibleName(GTK_WIDGET(camera.favoriteButton().gobj())), "Favourite");
    EXPECT_EQ(accessibleName(GTK_WIDGET(camera.stripsButton().gobj())), "Show or hide the films");
    EXPECT_EQ(accessibleName(GTK_WIDGET(camera.categoryCell(0)->gobj())), "No film");
    click(camera.closeButton());
    // The editor drops the camera window while the main loop runs, so the camera reference must
    // not be used after this.
    EXPECT_TRUE(runUntil([&] { return window.cameraWindow() == nullptr; }));
}

}  // namespace
}  // namespace ardeno::gtk
