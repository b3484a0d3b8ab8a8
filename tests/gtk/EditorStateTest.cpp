// The editor's state as a person meets it across presses, resizes and screens: "Original" held by
// the pointer or a key, the strips after the filter list, the phone layout's width.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <gtkmm/scrolledwindow.h>

#include "app/FilmCatalogue.h"
#include "gtk/EditorWindow.h"
#include "tests/support/EditorWindowFixture.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

using test::click;
using test::pump;
using test::run;
using test::runUntil;

// Drives a presented editor window with clicks, real pointer and key events and resizes, then
// checks what is mapped, shown and sized afterwards. Each test starts from openWindow, which waits
// until the preview matches its area. From there runUntil waits for a state that arrives through
// the main loop, and pump lets a fixed time pass where there is no single condition to wait for.
// Settings that the window reads have to be written before it is opened, as the favourites test
// does.
class EditorStateTest : public test::EditorWindowFixture {
protected:
    EditorWindow& openWindow(int width, int height) {
        EditorWindow& window = presentWindow(width, height);
        // EXPECT rather than ASSERT, because ASSERT can only return from a void function. A
        // preview that never matches is recorded as a failure and the test still gets its window.
        EXPECT_TRUE(runUntil([&] { return previewMatchesArea(); }));
        return window;
    }

    // Whether the original is shown over the preview, drawn at the preview's own pixel size.
    bool originalShownAtPreviewSize() {
        PreviewArea& original = window_->originalArea();
        // The texture is tested before its size is read, so an original that is visible but not
        // yet drawn counts as not shown.
        return original.get_visible() && original.texture() &&
               original.texture()->get_width() == window_->preview().pixelWidth() &&
               original.texture()->get_height() == window_->preview().pixelHeight();
    }
};

TEST_F(EditorStateTest, OriginalHoldsWhileThePointerHoldsItAtThePreviewsSizeOnEveryPress) {
    EditorWindow& window = openWindow(900, 640);
    click(*window.filmPanel().filmCell(3));
    // A smaller window: the original must follow the preview's new size.
    window.set_default_size(760, 600);
    // The preview already matches its area at the old size, so that condition alone would pass at
    // once. The width check makes the wait last until the resize has arrived.
    ASSERT_TRUE(runUntil([&] { return window.get_width() < 900 && previewMatchesArea(); }))
        << "the window is " << window.get_width() << " wide";
    pump(std::chrono::milliseconds(200));
    Gtk::Button& button = window.originalButton();
    ASSERT_TRUE(button.get_mapped());
    int x = 0, y = 0;
    // Taken after the resize, which can move the button. The three presses reuse this one point.
    ASSERT_TRUE(test::screenPoint(button, button.get_width() / 2.0, button.get_height() / 2.0, x, y));
    // Repeated so that state left behind by one release would show up in the next press.
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
        // Held well past a click: still shown.
        pump(std::chrono::milliseconds(600));
        // Must not be an ASSERT: returning here would skip the mouseup below and leave the pointer
        // button held down.
        EXPECT_TRUE(runUntil([&] { return originalShownAtPreviewSize(); }, std::chrono::seconds(5)))
            << "original " << (window.originalArea().texture() ? window.originalArea().texture()->get_width() : 0)
            << " wide, preview " << window.preview().pixelWidth();
        run("xdotool mouseup 1");
        EXPECT_TRUE(runUntil([&] { return !window.originalArea().get_visible(); }, std::chrono::seconds(5)));
        pump(std::chrono::milliseconds(100));
    }
}

TEST_F(EditorStateTest, HoldingTheBackslashKeyShowsTheOriginalUntilItIsLetGo) {
    EditorWindow& window = openWindow(900, 640);
    click(*window.filmPanel().filmCell(3));
    const std::string title = window.get_title();
    // The title is anchored at both ends, so a window that merely contains it does not match. Both
    // --sync options make the command wait, so the key events that follow reach a focused window.
    run("xdotool search --sync --onlyvisible --name '^" + title + "$' windowfocus --sync");
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        run("xdotool keydown backslash");
        pump(std::chrono::milliseconds(700));  // long enough for the key to repeat
        // EXPECT again, so that the keyup below is sent even when the original never appeared.
        EXPECT_TRUE(runUntil([&] { return originalShownAtPreviewSize(); }, std::chrono::seconds(5)))
            << "shown " << window.originalArea().get_visible() << ", original "
            << (window.originalArea().texture() ? window.originalArea().texture()->get_height() : 0)
            << " high, preview " << window.preview().pixelHeight();
        run("xdotool keyup backslash");
        EXPECT_TRUE(runUntil([&] { return !window.originalArea().get_visible(); }, std::chrono::seconds(5)));
    }
}

// The widgets under a window that carry a style class.
std::vector<GtkWidget*> withClass(GtkWidget* root, const char* name) {
    std::vector<GtkWidget*> found;
    // A std::function because the lambda calls itself by name. The walk includes the root and also
    // unmapped widgets, so a caller has to check separately whether a result is on screen.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (gtk_widget_has_css_class(w, name)) found.push_back(w);
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(root);
    return found;
}

TEST_F(EditorStateTest, ClosingTheFilterListLeavesTheStripOnTheHighlightedCategory) {
    EditorWindow& window = openWindow(900, 640);
    FilmPanel& films = window.filmPanel();
    click(*films.categoryCell(2));  // Mood
    window.editor().filterList();
    ASSERT_TRUE(runUntil([&] { return window.listDialog() && window.listDialog()->get_mapped(); }));
    click(window.listDialog()->leadingButton());  // Close
    ASSERT_TRUE(runUntil([&] { return window.listDialog() == nullptr; }));
    pump(std::chrono::milliseconds(100));
    int highlighted = -1;
    // Relies on categoryCell giving null past the last row. If no row is active, highlighted stays
    // -1 and the assertion below stops the test.
    for (int row = 0; films.categoryCell(row); ++row)
        if (films.categoryCell(row)->get_active()) highlighted = row;
    ASSERT_GE(highlighted, 0) << "no category is highlighted";
    EXPECT_EQ(categoryKey(films.categoryCell(highlighted)->get_label().raw()), window.editor().filterCategoryName());
    // The strip shows that category's films.
    ASSERT_TRUE(films.filmCell(0));
    EXPECT_TRUE(films.filmStrip().get_mapped());
}

TEST_F(EditorStateTest, EmptyFavouritesSayHowToAddOne) {
    // The order here sets the rows used below: favourites at row 1, and at row 2 a category that
    // has films.
    defaults_->setStringArray({kNoFilmCategory, kFavoriteCategory, kTolvennaCategory}, kFilterListKey);
    ASSERT_TRUE(defaults_->synchronize().ok());
    EditorWindow& window = openWindow(900, 640);
    FilmPanel& films = window.filmPanel();
    click(*films.categoryCell(1));
    ASSERT_EQ(window.editor().filterCategoryName(), kFavoriteCategory);
    EXPECT_TRUE(films.categoryCell(1)->get_active());
    pump(std::chrono::milliseconds(100));
    // These pointers are borrowed and used again after the category changes, so the label has to
    // be hidden then and not destroyed.
    const auto status = withClass(GTK_WIDGET(window.gobj()), "empty-strip");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(gtk_widget_get_mapped(status[0])) << "the strip is blank";
    const std::string text = gtk_label_get_text(GTK_LABEL(status[0]));
    EXPECT_NE(text.find("star"), std::string::npos) << text;
    test::screenshot(GTK_WIDGET(window.gobj()), "favourites-empty");

    // A category with films shows them again.
    click(*films.categoryCell(2));
    EXPECT_FALSE(gtk_widget_get_mapped(status[0]));
    EXPECT_TRUE(films.filmStrip().get_mapped());
}

TEST_F(EditorStateTest, TheCategoryRowIsNeverABlankBandBeforeAFilmIsChosen) {
    // A first launch: the guide points at the film strip.
    EditorWindow& window = openWindow(900, 640);
    ASSERT_TRUE(window.editor().buttonGuide.hidden == false);
    Gtk::ScrolledWindow& categories = window.filmPanel().categoryStrip();
    // Either outcome without a blank band passes: an unmapped row, or a mapped one that can be
    // seen. Mapped at opacity 0 fails.
    EXPECT_FALSE(categories.get_mapped() && categories.get_opacity() < 0.01)
        << "the category row takes its room and shows nothing";
    click(*window.filmPanel().filmCell(0));
    EXPECT_TRUE(categories.get_mapped());
    EXPECT_DOUBLE_EQ(categories.get_opacity(), 1.0);
}

TEST_F(EditorStateTest, ThePhoneLayoutsEditTabFitsIn360Pixels) {
    EditorWindow& window = openWindow(360, 720);
    ASSERT_EQ(window.layout(), LayoutKind::Narrow);
    click(*window.filmPanel().filmCell(0));
    window.editor().menuAction(window.editor().buttonEdit);
    window.refresh();
    ASSERT_TRUE(runUntil([&] { return window.editPanel().get_mapped(); }));
    pump(std::chrono::milliseconds(300));
    // A default size does not cap a GTK window: content with a larger minimum width pushes it
    // wider, which shows up here.
    EXPECT_LE(window.get_width(), 360) << "the window grew past the width it was given";
    int inside = 0;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
        for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) {
            // An unmapped widget is skipped with everything below it, so hidden tools are neither
            // measured nor counted.
            if (!c->get_mapped()) continue;
            if (GTK_IS_BUTTON(c->gobj())) {
                graphene_rect_t bounds;
                // The bounds are in the window's coordinates, so they compare directly with 0 and
                // 360. A failing ASSERT leaves only this call of the lambda, and the outer calls
                // carry on.
                ASSERT_TRUE(gtk_widget_compute_bounds(c->gobj(), GTK_WIDGET(window.gobj()), &bounds));
                // A tool in a scrolled row may lie past the edge; the row itself must not.
                Gtk::Widget* scroller = c->get_ancestor(GTK_TYPE_SCROLLED_WINDOW);
                if (!scroller) {
                    EXPECT_GE(bounds.origin.x, 0) << G_OBJECT_TYPE_NAME(c->gobj());
                    // Half a pixel is allowed for fractional layout: a button at 300 that is 60.4
                    // wide ends at 360.4 and passes, while one ending at 361 fails.
                    EXPECT_LE(bounds.origin.x + bounds.size.width, 360.5) << G_OBJECT_TYPE_NAME(c->gobj());
                }
                ++inside;
            }
            walk(*c);
        }
    };
    walk(window.editPanel());
    // Guards against a walk that found nothing to measure, which would otherwise pass. Buttons in
    // scrolled rows count too.
    EXPECT_GT(inside, 5);
    graphene_rect_t panel;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(window.editPanel().gobj()), GTK_WIDGET(window.gobj()), &panel));
    // Covers what the walk leaves out: a scrolled row that widens the whole panel is caught by the
    // panel's own right edge.
    EXPECT_LE(panel.origin.x + panel.size.width, 360.5);
    test::screenshot(GTK_WIDGET(window.gobj()), "edit-tab-360");
}

}  // namespace
}  // namespace ardeno::gtk
