// The editor behaves as GNOME programs do: an about window that credits the sample photo, a
// window called by its photo, Preferences in the menu, Escape closing every dialog, the standard
// header bar on the filter list, toasts that show their whole text, alerts that say something,
// and nothing empty over the preview.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "app/SettingViewController.h"
#include "gtk/AboutWindow.h"
#include "gtk/EditorWindow.h"
#include "platform/ImageCodec.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/EditorWindowFixture.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::pump;
using test::run;
using test::runUntil;

// Every label text under a widget.
std::vector<std::string> labelsUnder(GtkWidget* root) {
    // Hidden labels are collected too, because nothing here checks visibility. Text on a page that
    // is not showing still counts, as long as its label exists in the widget tree.
    std::vector<std::string> texts;
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(root);
    return texts;
}

// The match is case-sensitive and on part of a text, so a name inside a longer credit line is
// found. An empty list gives false.
bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// The visible toplevel windows of a type.
std::vector<GtkWidget*> shownWindows(GType type) {
    // The type check also accepts subclasses, so GTK_TYPE_WINDOW returns the editor window along
    // with its dialogs. The pointers are borrowed and go stale once a window is destroyed.
    std::vector<GtkWidget*> found;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* widget = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        g_object_unref(widget);  // the list keeps its own reference
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget)) found.push_back(widget);
    }
    return found;
}

// Escape pressed on the keyboard, into a window.
void pressEscapeIn(GtkWindow* window) {
    // A missing title becomes an empty string and stops the helper here. ASSERT leaves this
    // function but not the test that called it, so callers still check that the window closed.
    const std::string title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
    ASSERT_FALSE(title.empty());
    // xdotool reads the name as a regular expression, and the anchors make it match the whole
    // title, not a part of one. The key goes to whichever window has the focus, so the focus
    // change has to be complete before Escape is sent.
    run("xdotool search --sync --onlyvisible --name '^" + title + "$' windowfocus --sync key Escape");
}

// Whether a widget is part of a toast.
bool onToast(GtkWidget* widget) {
    // Climbs from the widget to the root. The type is compared by name because libadwaita keeps
    // this class private and offers no type macro for it.
    for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
        if (std::string(G_OBJECT_TYPE_NAME(w)) == "AdwToastWidget") return true;
    return false;
}

class GnomeMannersTest : public test::EditorWindowFixture {
protected:
    // Returns once the preview matches its area, so tests start from a settled layout. The wait
    // uses EXPECT because ASSERT cannot be used in a function that returns a value; a timeout is
    // reported and the test goes on.
    EditorWindow& openWindow(int width, int height) {
        EditorWindow& window = presentWindow(width, height);
        EXPECT_TRUE(runUntil([&] { return previewMatchesArea(); }));
        return window;
    }
};

TEST_F(GnomeMannersTest, TheAboutWindowShowsTheProgramAndCreditsTheSamplePhoto) {
    EditorWindow& window = openWindow(900, 640);
    // The program's icon from the source tree, as an installed program finds it in the theme.
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                   ARDENO_SOURCE_ICON_DIR);
    GtkWindow* shown = presentAboutWindow(GTK_WINDOW(window.gobj()));
    ASSERT_TRUE(ADW_IS_ABOUT_WINDOW(shown));
    auto* about = ADW_ABOUT_WINDOW(shown);
    EXPECT_STREQ(adw_about_window_get_application_icon(about), "film.ardeno.ArdenoFilm");
    EXPECT_STREQ(adw_about_window_get_application_name(about), "Ardeno Film");
    EXPECT_STREQ(adw_about_window_get_version(about), ARDENO_VERSION);
    EXPECT_STREQ(adw_about_window_get_website(about), "https://ardeno.film");
    // In GTK this constant means version 3.0 or later; the strict variant has a name ending in
    // _ONLY.
    EXPECT_EQ(adw_about_window_get_license_type(about), GTK_LICENSE_LGPL_3_0);
    // The sample photo's author and licence are in the credits and the legal page.
    const auto texts = labelsUnder(GTK_WIDGET(shown));
    EXPECT_TRUE(anyContains(texts, "Ian Hex"));
    EXPECT_TRUE(anyContains(texts, "Evening Glow"));
    EXPECT_TRUE(anyContains(texts, "Lesser General Public License"));
    test::screenshot(GTK_WIDGET(shown), "about");

    pressEscapeIn(shown);
    // The check asks the toplevel list instead of the pointer in shown, which may no longer be
    // valid after Escape.
    EXPECT_TRUE(runUntil([&] { return shownWindows(ADW_TYPE_ABOUT_WINDOW).empty(); }));
}

TEST_F(GnomeMannersTest, TheWindowIsCalledByItsPhoto) {
    const fs::path photo = dir_.path() / "Harbour at dawn.png";
    ASSERT_TRUE(writeFileAtomically(photo, encodePNG(test::gradientPhoto(64, 48).bitmap()).value()).ok());
    EditorWindow& window = openWindow(900, 640);
    EXPECT_EQ(window.get_title(), "Ardeno Film");
    window.openFile(photo);
    // Opening a photo may first ask a question. It is accepted when it shows, so that the photo is
    // really opened before the title is read.
    if (window.confirmation().shown()) click(window.confirmation().selectButton());
    window.refresh();
    // The title is the file name alone, with its spaces and extension but without the folder.
    EXPECT_EQ(window.get_title(), "Harbour at dawn.png");
}

TEST_F(GnomeMannersTest, TheMenuOffersPreferencesWhichOpensThePreferencesWindow) {
    EditorWindow& window = openWindow(900, 640);
    GtkWidget* menuButton = nullptr;
    // The search goes through the internal children of the header bar as well. It does not stop at
    // a hit, so with several menu buttons the last one in tree order would be kept.
    std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
        if (GTK_IS_MENU_BUTTON(w)) menuButton = w;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) find(c);
    };
    find(GTK_WIDGET(window.headerBar().gobj()));
    ASSERT_TRUE(menuButton);
    GMenuModel* menu = gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(menuButton));
    std::vector<std::pair<std::string, std::string>> items;
    // Descends into sections but not into submenus, so an entry moved to a submenu would not be
    // found. A section entry without an action of its own adds no item, yet its contents are still
    // read through the link.
    std::function<void(GMenuModel*)> read = [&](GMenuModel* model) {
        for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
            // Reset for each entry: an attribute that is absent leaves its pointer null, and
            // g_free accepts null. Strings that are found are copies owned by this loop.
            char *label = nullptr, *action = nullptr;
            if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label) &&
                g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action))
                items.emplace_back(label, action);
            g_free(label);
            g_free(action);
            if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
                read(section);
                g_object_unref(section);
            }
        }
    };
    read(menu);
    // The model holds the raw label, so the underscore that marks the mnemonic is part of the
    // comparison.
    EXPECT_NE(std::find(items.begin(), items.end(), std::pair<std::string, std::string>{"_Preferences", "app.settings"}),
              items.end());

    // The window is opened through the editor, not by activating the menu entry. The entry and the
    // window are thus checked separately.
    window.editor().settingOpen();
    ASSERT_TRUE(runUntil([&] { return window.settingsWindow() != nullptr; }));
    const auto windows = shownWindows(ADW_TYPE_PREFERENCES_WINDOW);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(windows[0])), "Preferences");
}

TEST_F(GnomeMannersTest, EscapeClosesEveryDialogAndTheFilterList) {
    EditorWindow& window = openWindow(900, 640);
    ViewController& editor = window.editor();
    // open brings up one dialog and returns its window; closed tells from the editor's state
    // whether it has gone. Both capture the test's locals by reference and must not outlive it.
    struct Case {
        const char* name;
        std::function<GtkWindow*()> open;
        std::function<bool()> closed;
    };
    const Case cases[] = {
        {"preferences",
         [&] {
             editor.settingOpen();
             // If the wait times out, at(0) on the next line throws instead of reading past the
             // end of an empty list.
             EXPECT_TRUE(runUntil([&] { return !shownWindows(ADW_TYPE_PREFERENCES_WINDOW).empty(); }));
             return GTK_WINDOW(shownWindows(ADW_TYPE_PREFERENCES_WINDOW).at(0));
         },
         [&] { return window.settingsWindow() == nullptr && !editor.settingViewController(); }},
        {"filter list",
         [&] {
             editor.filterList();
             // The dialog first exists as an object and is mapped later, so the two states are
             // awaited in turn.
             EXPECT_TRUE(runUntil([&] { return window.listDialog() != nullptr; }));
             EXPECT_TRUE(runUntil([&] { return window.listDialog()->get_mapped(); }));
             return window.listDialog()->gobj();
         },
         [&] { return window.listDialog() == nullptr && !editor.listViewController(); }},
        {"confirmation",
         [&] {
             const fs::path photo = dir_.path() / "dropped.png";
             EXPECT_TRUE(
                 writeFileAtomically(photo, encodePNG(test::gradientPhoto(64, 48).bitmap()).value()).ok());
             GFile* file = g_file_new_for_path(photo.c_str());
             GSList* files = g_slist_append(nullptr, file);
             GValue value = G_VALUE_INIT;
             g_value_init(&value, GDK_TYPE_FILE_LIST);
             // The file list takes its own references and the value takes over the list. Unsetting
             // the value frees that list, while the GSList and the GFile made above are still
             // released separately.
             g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
             gboolean accepted = FALSE;
             // The drop handler is called directly with a position of 10, 10, without a real drag.
             // The test judges the result by the confirmation, not by accepted.
             g_signal_emit_by_name(window.dropTarget()->gobj(), "drop", &value, 10.0, 10.0, &accepted);
             g_value_unset(&value);
             g_slist_free(files);
             g_object_unref(file);
             EXPECT_TRUE(window.confirmation().shown());
             // The editor is itself a GtkWindow, so it is left out by pointer. If no other window
             // is visible this stays null, and the ASSERT in the loop below reports it.
             GtkWindow* confirmation = nullptr;
             for (GtkWidget* w : shownWindows(GTK_TYPE_WINDOW))
                 if (w != GTK_WIDGET(window.gobj())) confirmation = GTK_WINDOW(w);
             return confirmation;
         },
         [&] { return !window.confirmation().shown(); }},
    };
    // The cases share one editor window and run in order, so each dialog has to be gone before the
    // next one opens.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWindow* dialog = c.open();
        ASSERT_TRUE(dialog);
        // xdotool searches among visible windows, so the dialog must be on screen before the key
        // is sent.
        ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
        pump(std::chrono::milliseconds(100));
        pressEscapeIn(dialog);
        // The dialog pointer is not used after Escape, as the window may already be destroyed.
        EXPECT_TRUE(runUntil([&] { return c.closed(); }, std::chrono::seconds(5)));
        pump(std::chrono::milliseconds(100));
    }
}

TEST_F(GnomeMannersTest, TheFilterListHasTheStandardHeaderBar) {
    EditorWindow& window = openWindow(900, 640);
    window.editor().filterList();
    ASSERT_TRUE(runUntil([&] { return window.listDialog() && window.listDialog()->get_mapped(); }));
    pump(std::chrono::milliseconds(300));
    // The middle of the title bar, left of the title: the colour of the editor's own header bar.
    auto colourAt = [](Gtk::Widget& bar) {
        GdkTexture* texture = test::renderWidget(bar.gobj());
        // Passing true makes the wrapper take a reference of its own, so the one from renderWidget
        // is still released on the next line.
        const Bitmap pixels = test::download(Glib::wrap(texture, true));
        g_object_unref(texture);
        // The point scales with the bar: one of 400 by 46 pixels is read at 100, 23.
        return test::pixelAt(pixels, pixels.width() / 4, pixels.height() / 2);
    };
    Gtk::Widget* listBar = window.listDialog()->get_titlebar();
    ASSERT_TRUE(listBar);
    const auto list = colourAt(*listBar), editor = colourAt(window.headerBar());
    // Compares the first three channels and leaves out alpha. The tolerance is inclusive: 46
    // against 50 passes, 46 against 51 fails.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(list[c], editor[c], 4) << "channel " << c;
}

TEST_F(GnomeMannersTest, ToastsOnANarrowWindowNeverCutTheirText) {
    struct Case {
        std::string text;
        std::string title;  // what the toast shows
        bool details;       // and whether the whole text is behind Details
    };
    const std::string path =
        "/home/someone/Pictures/Holidays 2026/a rather long folder name/IMG_20260812_181512.jpg";
    // Both texts contain a colon, but the first is expected whole and without a button. The second
    // is expected to be cut before its colon, with the full text behind Details.
    const Case cases[] = {
        {"The settings could not be saved: the disk is full", "The settings could not be saved: the disk is full",
         false},
        {"Could not open the photo: " + path + " is not a JPEG, PNG, HEIF, TIFF, WebP or camera raw file",
         "Could not open the photo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A window of its own: a toast waits behind the one shown.
        closeWindow();
        EditorWindow& window = openWindow(360, 720);
        window.notices().toast(c.text);
        // Only mapped labels and buttons are collected below, so the toast must have come up by
        // the end of this time.
        pump(std::chrono::milliseconds(600));
        std::vector<GtkWidget*> labels;
        GtkWidget* details = nullptr;
        // One walk gathers the toast's labels and the Details button. A button without a text
        // label returns null, which is tested before the string is built.
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
            if (GTK_IS_LABEL(w) && gtk_widget_get_mapped(w) && onToast(w)) labels.push_back(w);
            if (GTK_IS_BUTTON(w) && gtk_widget_get_mapped(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                std::string(gtk_button_get_label(GTK_BUTTON(w))) == "_Details")
                details = w;
            // This c is a widget and hides the loop's Case c inside the lambda.
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
        };
        walk(GTK_WIDGET(window.gobj()));
        bool titleShown = false;
        for (GtkWidget* label : labels) {
            const std::string shown = gtk_label_get_text(GTK_LABEL(label));
            if (shown == c.title) titleShown = true;
            // True only when Pango really had to shorten the text; a label that merely allows
            // ellipsizing passes.
            EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label)))) << shown;
            graphene_rect_t bounds;
            // The bounds are in window coordinates, so x plus width is the label's right edge. A
            // label at 24 that is 300 wide ends at 324 and fits; one at 70 ends at 370 and fails.
            // The extra half pixel allows for rounding.
            ASSERT_TRUE(gtk_widget_compute_bounds(label, GTK_WIDGET(window.gobj()), &bounds));
            EXPECT_LE(bounds.origin.x + bounds.size.width, 360.5) << shown;
        }
        // Without this, a toast that did not appear would pass, since the loop above would have
        // nothing to check.
        EXPECT_TRUE(titleShown);
        // Fails both ways: when a long text has no button, and when a short text has one it does
        // not need.
        ASSERT_EQ(details != nullptr, c.details);
        if (details) {
            g_signal_emit_by_name(details, "clicked");
            ASSERT_TRUE(runUntil([&] { return !shownWindows(ADW_TYPE_MESSAGE_DIALOG).empty(); }));
            auto* dialog = ADW_MESSAGE_DIALOG(shownWindows(ADW_TYPE_MESSAGE_DIALOG).at(0));
            EXPECT_EQ(std::string(adw_message_dialog_get_body(dialog)), c.text);
            // Destroyed so that the next search for a message dialog cannot find this one.
            gtk_window_destroy(GTK_WINDOW(dialog));
        }
    }
}

TEST_F(GnomeMannersTest, TheInstagramQuestionSaysWhatItAsks) {
    EditorWindow& window = openWindow(900, 640);
    window.save();
    // The share button is pressed after the save has ended and the render panel is revealed.
    // Rendering can be slow, hence the long limit.
    ASSERT_TRUE(runUntil([&] { return !window.busy() && window.renderPanel().get_reveal_child(); },
                         std::chrono::seconds(60)));
    click(window.shareBar().instagramButton());
    ASSERT_TRUE(runUntil([&] { return !shownWindows(ADW_TYPE_MESSAGE_DIALOG).empty(); }));
    auto* dialog = ADW_MESSAGE_DIALOG(shownWindows(ADW_TYPE_MESSAGE_DIALOG).at(0));
    const char* heading = adw_message_dialog_get_heading(dialog);
    const char* body = adw_message_dialog_get_body(dialog);
    // A null pointer and an empty string both count as missing.
    EXPECT_TRUE(heading && *heading);
    EXPECT_TRUE(body && *body);
    EXPECT_TRUE(adw_message_dialog_has_response(dialog, "button1"));  // Fit into Square
    gtk_window_destroy(GTK_WINDOW(dialog));
}

TEST_F(GnomeMannersTest, NoEmptyPillOverThePreview) {
    EditorWindow& window = openWindow(900, 640);
    // Whatever shows over the preview with the look of a pill carries text.
    auto emptyPills = [&] {
        std::vector<std::string> empty;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
            // Returning here skips the children as well, so a label inside a hidden parent is not
            // counted even if its own visible flag is set.
            if (!gtk_widget_get_visible(w)) return;
            // Empty labels without either style class are allowed, since they draw no pill.
            if (GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))).empty() &&
                (gtk_widget_has_css_class(w, "percent") || gtk_widget_has_css_class(w, "osd")))
                empty.push_back(G_OBJECT_TYPE_NAME(w));
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
        };
        walk(GTK_WIDGET(window.gobj()));
        return empty;
    };
    EXPECT_TRUE(emptyPills().empty()) << "at start";
    click(*window.filmPanel().filmCell(1));
    EXPECT_TRUE(emptyPills().empty()) << "with a film";
    window.filmPanel().moveStrength(7);
    EXPECT_TRUE(emptyPills().empty()) << "after the strength";
    window.apply();
    // The last check waits for the work to end, so it sees the window after Apply and not its
    // progress display.
    ASSERT_TRUE(runUntil([&] { return !window.busy(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(emptyPills().empty()) << "after Apply";
}

}  // namespace
}  // namespace ardeno::gtk
