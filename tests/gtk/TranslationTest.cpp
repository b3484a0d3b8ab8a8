// Every text the windows show can be translated: the program runs in a language whose catalogue
// (made by the build from the translation template) brackets every text, ⟦Open⟧. A text shown
// without brackets was never in the template, never went through the catalogue, or was put
// together from pieces of text, and no translator could give it in their language.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "app/FilmCatalogue.h"
#include "app/Strings.h"
#include "gtk/CameraWindow.h"
#include "gtk/EditorWindow.h"
#include "gtk/Text.h"
#include "tests/support/AccessibilityTestSupport.h"
#include "tests/support/EditorWindowFixture.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

using test::click;
using test::pump;
using test::runUntil;

constexpr const char* kOpen = "\u27e6";   // ⟦
constexpr const char* kClose = "\u27e7";  // ⟧

// Texts that are names or values, the same in every language: film and category names, numbers,
// percentages.
bool isNameOrValue(const std::string& line) {
    static const std::set<std::string> names = [] {
        std::set<std::string> all{kNoFilmCategory};
        for (const auto& entry : defaultFilterList()) all.insert(entry);
        for (const FilmFamily& family : filmCodeTable()) {
            all.insert(std::string(family.key));
            if (!family.displayName.empty()) all.insert(std::string(family.displayName));
        }
        return all;
    }();
    if (names.count(line)) return true;
    for (unsigned char c : line)
        if (std::isalpha(c)) return false;
    return true;  // digits, signs and punctuation only ("03", "50%", "−0.4")
}

// Whether one line of shown text came whole from the catalogue.
bool translatedWhole(const std::string& line) {
    const std::string open = kOpen, close = kClose;
    return line.size() >= open.size() + close.size() && line.compare(0, open.size(), open) == 0 &&
           line.compare(line.size() - close.size(), close.size(), close) == 0 &&
           line.find(open, open.size()) == std::string::npos;
}

class TranslationTest : public test::EditorWindowFixture {
protected:
    static void SetUpTestSuite() {
        // The bracketing language; C.UTF-8 is a locale in which gettext honours LANGUAGE.
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("LANGUAGE", "xx", 1);
        std::setlocale(LC_ALL, "");
        bindtextdomain(kTextDomain, ARDENO_PSEUDO_LOCALE_DIR);
        bind_textdomain_codeset(kTextDomain, "UTF-8");
        textdomain(kTextDomain);
        test::setUpWidgetTests();
    }

    TranslationTest() { setenv("ARDENO_CAMERA", "test-back", 1); }
    ~TranslationTest() override { unsetenv("ARDENO_CAMERA"); }

    // The texts shown in every visible window now that did not come whole from the catalogue,
    // each with the widget that shows it.
    std::vector<std::string> untranslated() {
        pump(std::chrono::milliseconds(60));
        std::vector<std::string> found;
        auto check = [&](GtkWidget* w, const char* what, const std::string& text) {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line)) {
                const auto first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
                if (first == std::string::npos) continue;
                line = line.substr(first, last - first + 1);
                if (!translatedWhole(line) && !isNameOrValue(line))
                    found.push_back(std::string(G_OBJECT_TYPE_NAME(w)) + " " + what + ": \"" + line + "\"");
            }
        };
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
            // What is on screen: a hidden page of a stack (libadwaita's search page) is not.
            if (!gtk_widget_get_mapped(w)) return;
            // The window's own buttons are GTK's, translated in GTK's catalogue.
            if (GTK_IS_WINDOW_CONTROLS(w)) return;
            if (GTK_IS_WINDOW(w) && gtk_window_get_title(GTK_WINDOW(w)))
                check(w, "title", gtk_window_get_title(GTK_WINDOW(w)));
            if (GTK_IS_LABEL(w)) check(w, "text", gtk_label_get_text(GTK_LABEL(w)));
            if (const char* tip = gtk_widget_get_tooltip_text(w)) check(w, "tooltip", tip);
            check(w, "accessible name",
                  test::accessibleText(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_PROPERTY_LABEL));
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
        };
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
            walk(window);
            g_object_unref(window);
        }
        return found;
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const auto& line : lines) out += "\n  " + line;
        return out;
    }
};

TEST_F(TranslationTest, TheCatalogueIsInUse) {
    EXPECT_STREQ(_("Open a photo (Ctrl+O)"), "\u27e6Open a photo (Ctrl+O)\u27e7");
}

TEST_F(TranslationTest, EveryTextOfTheWideEditorComesFromTheCatalogue) {
    EditorWindow& window = presentWindow(1000, 700);
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    auto shown = untranslated();
    EXPECT_TRUE(shown.empty()) << "at start:" << joined(shown);

    click(*window.filmPanel().filmCell(2));
    shown = untranslated();
    EXPECT_TRUE(shown.empty()) << "with a film:" << joined(shown);

    window.save();
    ASSERT_TRUE(runUntil([&] { return !window.busy(); }, std::chrono::seconds(60)));
    shown = untranslated();
    EXPECT_TRUE(shown.empty()) << "saved:" << joined(shown);
}

TEST_F(TranslationTest, EveryTextOfTheNarrowEditorsTabsComesFromTheCatalogue) {
    EditorWindow& window = presentWindow(360, 720);
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    click(*window.filmPanel().filmCell(1));
    auto shown = untranslated();
    EXPECT_TRUE(shown.empty()) << "films:" << joined(shown);
    window.editor().menuAction(window.editor().buttonEdit);
    window.refresh();
    shown = untranslated();
    EXPECT_TRUE(shown.empty()) << "tools:" << joined(shown);
}

TEST_F(TranslationTest, EveryTextOfTheListsAndSettingsComesFromTheCatalogue) {
    EditorWindow& window = presentWindow(1000, 700);
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    window.editor().settingOpen();
    ASSERT_TRUE(runUntil([&] { return window.settingsWindow() != nullptr; }));
    auto shown = untranslated();
    EXPECT_TRUE(shown.empty()) << "settings:" << joined(shown);
    window.editor().settingViewController()->dismissView();
    ASSERT_TRUE(runUntil([&] { return window.settingsWindow() == nullptr; }));

    window.editor().filterList();
    ASSERT_TRUE(runUntil([&] { return window.listDialog() != nullptr; }));
    shown = untranslated();
    EXPECT_TRUE(shown.empty()) << "filter list:" << joined(shown);
}

TEST_F(TranslationTest, EveryTextOfTheCameraWindowComesFromTheCatalogue) {
    EditorWindow& window = presentWindow(1000, 700);
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    window.openCamera();
    ASSERT_TRUE(window.cameraWindow());
    CameraWindow& camera = *window.cameraWindow();
    ASSERT_TRUE(runUntil([&] { return camera.preview().texture() != nullptr; }));
    // Every control with a state shows it: the timer, the grid and the ratio.
    click(camera.timerButton());
    click(camera.ratioButton());
    const auto shown = untranslated();
    EXPECT_TRUE(shown.empty()) << joined(shown);
    click(camera.timerButton());
    click(camera.timerButton());
    click(camera.closeButton());
    EXPECT_TRUE(runUntil([&] { return window.cameraWindow() == nullptr; }));
}

}  // namespace
}  // namespace ardeno::gtk
