// The editor window as a person trusts it: what is saved is what the preview shows, every save of an
// unchanged edit gives the same picture, every failure and warning reaches the window, and no work
// is lost. Driven through the window's own controls under a virtual display.
#include <adwaita.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "EditorTestSupport.h"
#include "EngineTestSupport.h"
#include "PrismelContext.h"
#include "TempDirectory.h"
#include "gtk/ArdenoApplication.h"
#include "gtk/EditorWindow.h"
#include "platform/ImageCodec.h"
#include "tests/support/EditorWindowFixture.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::pump;
using test::runUntil;

class EditorTrustTest : public test::EditorWindowFixture {
protected:
    EditorWindow& openWindow(int width = 800, int height = 640) {
        EditorWindow& window = presentWindow(width, height);
        EXPECT_TRUE(runUntil([&] { return previewMatchesArea(); })) << "the preview was never drawn";
        return window;
    }

    // A small photo written as a file and opened through the window's confirmation step.
    void openPhoto(EditorWindow& window, const Image& photo, const std::string& name = "photo.jpg") {
        const fs::path path = dir_.path() / name;
        ASSERT_TRUE(writeFileAtomically(path, encodeJPEG(photo, JPEGOptions{95}).value()).ok());
        window.openFile(path);
        ASSERT_TRUE(window.confirmation().shown());
        click(window.confirmation().selectButton());
        ASSERT_TRUE(runUntil([&] { return !window.busy(); }));
    }

    // Save pressed, and waited for until the render panel says how it went.
    void saveAndWait(EditorWindow& window) {
        window.save();
        ASSERT_TRUE(runUntil([&] { return !window.busy() && window.renderPanel().get_reveal_child(); }));
    }

    std::vector<fs::path> libraryPhotos() const {
        auto photos = test::jpegPhotosIn(libraryFolder());
        std::sort(photos.begin(), photos.end());
        return photos;
    }

    Bitmap decoded(const fs::path& path) {
        auto image = decodeImageFile(path);
        EXPECT_TRUE(image.ok()) << path;
        return image ? image->bitmap() : Bitmap();
    }
};

// A Mood film stays part of the edit while it stays chosen: a second save after the share panel
// was closed has the same glow at the same size as the first.
TEST_F(EditorTrustTest, EverySaveOfAnUnchangedMoodEditGivesTheSamePicture) {
    EditorWindow& window = openWindow();
    openPhoto(window, test::gradientPhoto(120, 80));
    click(*window.filmPanel().categoryCell(2));
    ASSERT_EQ(window.editor().filterCategoryName(), "Mood");
    click(*window.filmPanel().filmCell(0));
    ASSERT_TRUE(window.editor().isMood());

    saveAndWait(window);
    click(window.renderPanel().closeButton());
    ASSERT_TRUE(runUntil([&] { return !window.renderPanel().get_reveal_child(); }));
    EXPECT_TRUE(window.editor().isMood()) << "the preview still shows the glow";
    saveAndWait(window);
    // The panel that says the photo was saved says at what size, and why.
    const std::string said = window.renderPanel().message().get_text().raw();
    EXPECT_NE(said.find("Saved at 2048 \u00d7 1365 pixels: the Mood is drawn at its size setting"),
              std::string::npos)
        << said;

    const auto photos = libraryPhotos();
    ASSERT_EQ(photos.size(), 2u);
    const Bitmap first = decoded(photos[0]), second = decoded(photos[1]);
    // The Mood draws at its size setting (2048 pixels on the longer side by default).
    EXPECT_EQ(first.width(), 2048);
    EXPECT_EQ(second.width(), first.width());
    EXPECT_EQ(second.height(), first.height());
    if (second.width() == first.width() && second.height() == first.height()) {
        EXPECT_LE(test::maxChannelDifference(first, second), 1);
    }
}

// A dialog's button pressed: its response, and the dialog closes.
void respond(GtkWidget* dialog, const char* response) {
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(dialog), response);
    gtk_window_close(GTK_WINDOW(dialog));
}

// Keys pressed on the window as a person would: the pointer over it, the keyboard focus given to it
// (as a window manager would; the virtual display has none, and a popover that closed leaves the
// focus nowhere), then the keys.
void pressKeys(EditorWindow& window, const std::string& keys) {
    int x = 0, y = 0;
    ASSERT_TRUE(test::screenPoint(window.preview(), 20, 20, x, y));
    test::run("xdotool search --sync --onlyvisible --name '^" + window.get_title().raw() +
              "$' windowfocus --sync mousemove " + std::to_string(x) + " " + std::to_string(y) + " key " +
              keys);
    pump(std::chrono::milliseconds(100));
}

// Whether a toast with that text (in part) is on screen; when dismiss is set, it is closed as a
// person would, so that the next toast in the overlay's queue shows.
bool toastShowing(Gtk::Widget& window, const std::string& text, bool dismiss = false) {
    std::vector<GtkWidget*> pending{GTK_WIDGET(window.gobj())};
    while (!pending.empty()) {
        GtkWidget* widget = pending.back();
        pending.pop_back();
        if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) &&
            std::string(gtk_label_get_text(GTK_LABEL(widget))).find(text) != std::string::npos) {
            GtkWidget* toast = widget;
            while (toast && std::string(G_OBJECT_TYPE_NAME(toast)) != "AdwToastWidget")
                toast = gtk_widget_get_parent(toast);
            if (!toast) continue;
            if (dismiss) {
                std::vector<GtkWidget*> inside{toast};
                while (!inside.empty()) {
                    GtkWidget* w = inside.back();
                    inside.pop_back();
                    if (GTK_IS_BUTTON(w)) g_signal_emit_by_name(w, "clicked");
                    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
                        inside.push_back(c);
                }
            }
            return true;
        }
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child))
            pending.push_back(child);
    }
    return false;
}

// Corrupt scan data in the middle of a JPEG that still ends with its end marker: it decodes, with a
// warning.
std::vector<std::uint8_t> damagedJPEG(const Image& photo) {
    std::vector<std::uint8_t> jpeg = encodeJPEG(photo, JPEGOptions{90}).value();
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    const std::size_t middle = (sos + jpeg.size()) / 2;
    jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(middle),
               jpeg.begin() + static_cast<std::ptrdiff_t>(middle + 200));
    return jpeg;
}

// Every kind of notice the editor screen or the program posts is shown in the window: each is
// found on screen as a toast, and closed before the next.
TEST_F(EditorTrustTest, EveryNoticeReachesTheWindow) {
    EditorWindow& window = openWindow();
    const auto expectShown = [&](const std::string& text) {
        EXPECT_TRUE(runUntil([&] { return toastShowing(window, text, true); })) << "not on screen: " << text;
        EXPECT_TRUE(runUntil([&] { return !toastShowing(window, text); }));
    };

    // A damaged photo that still decodes opens, and says so.
    const fs::path damaged = dir_.path() / "damaged.jpg";
    ASSERT_TRUE(writeFileAtomically(damaged, damagedJPEG(test::gradientPhoto(128, 96))).ok());
    window.openFile(damaged);
    EXPECT_TRUE(window.confirmation().shown());
    expectShown("The photo may not show as it should");
    click(window.confirmation().selectButton());
    ASSERT_TRUE(runUntil([&] { return !window.busy(); }));

    // Settings and favourites that cannot be written: the settings folder is a plain file now.
    fs::remove_all(dir_.path() / "config");
    std::ofstream(dir_.path() / "config") << "in the way";
    click(*window.filmPanel().filmCell(2));
    expectShown("The settings could not be saved");
    click(window.filmPanel().favoriteButton());
    expectShown("The favourite could not be saved");

    // A film that cannot be loaded, a Mood or a bake that failed (posted by the screen's pieces).
    window.editor().notices.post({Notice::Kind::Error, "The film TLVN_07 could not be loaded: gone"});
    expectShown("TLVN_07 could not be loaded");
    window.editor().notices.post({Notice::Kind::Error, "The Mood effect could not be drawn"});
    expectShown("Mood effect could not be drawn");
    window.editor().notices.post({Notice::Kind::Error, "The Grain could not be applied"});
    expectShown("Grain could not be applied");

    // The program's own: settings set aside as damaged, settings that could not be saved.
    delegate_->notices.post({Notice::Kind::Warning, "the settings document was set aside as damaged"});
    expectShown("set aside as damaged");
}

// With the library folder unusable, every press of Save shows the alert, not every other one.
TEST_F(EditorTrustTest, EveryFailedSaveShowsTheAlert) {
    std::ofstream(dir_.path() / "file") << "x";
    EditorStartServices services;
    services.library = std::make_shared<PhotoLibrary>(dir_.path() / "file" / "library");
    services.location = std::make_shared<FixedLocationService>(std::nullopt);
    services.fixedLocation = true;
    window_ = std::make_unique<EditorWindow>(*delegate_, shell_, EditorWindowOptions{800, 640, services});
    window_->present();
    // The refusal known at load, answered.
    // An alert on screen that was not answered yet.
    // Told apart by what the window has shown, not by the dialog's address, which a new dialog can
    // take over from one just destroyed.
    GtkWidget* answered = nullptr;
    std::size_t shownWhenAnswered = 0;
    const auto alertShown = [&] {
        GtkWidget* dialog = window_->notices().currentDialog();
        return dialog && gtk_widget_get_visible(dialog) &&
               window_->notices().shown().size() > shownWhenAnswered;
    };
    const auto answer = [&] {
        answered = window_->notices().currentDialog();
        shownWhenAnswered = window_->notices().shown().size();
        respond(answered, "cancel");
        ASSERT_TRUE(runUntil([&] {
            return window_->notices().currentDialog() != answered || !gtk_widget_get_visible(answered);
        }));
    };
    ASSERT_TRUE(runUntil(alertShown));
    answer();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::size_t before = window_->notices().shown().size();
        window_->save();
        ASSERT_TRUE(runUntil(alertShown, std::chrono::seconds(30)))
            << "attempt " << attempt << " showed no alert; last shown: "
            << (window_->notices().shown().empty() ? std::string("nothing")
                                                   : window_->notices().shown().back());
        EXPECT_GT(window_->notices().shown().size(), before);
        EXPECT_NE(window_->notices().shown().back().find((dir_.path() / "file" / "library").string()),
                  std::string::npos)
            << window_->notices().shown().back();
        answer();
    }
    EXPECT_TRUE(test::jpegPhotosIn(dir_.path()).empty());
}

// Undo and redo through the header bar's buttons and the keyboard, for the film applied, a tool,
// a turn and the Mood; the buttons are offered only when there is something to undo or redo.
TEST_F(EditorTrustTest, UndoAndRedoEveryBakedStep) {
    EditorWindow& window = openWindow();
    openPhoto(window, test::gradientPhoto(120, 80));
    ViewController& editor = window.editor();
    EXPECT_FALSE(window.undoButton().get_sensitive());
    EXPECT_FALSE(window.redoButton().get_sensitive());
    std::vector<Bitmap> states{editor.frameImageResize().bitmap()};
    const auto baked = [&] {
        ASSERT_TRUE(runUntil([&] { return !window.busy(); }));
        pump(std::chrono::milliseconds(50));
        EXPECT_NE(editor.frameImageResize().bitmap().data(), states.back().data()) << "nothing was baked";
        states.push_back(editor.frameImageResize().bitmap());
        EXPECT_TRUE(window.undoButton().get_sensitive());
    };
    // A film applied.
    window.chooseFilm(2);
    click(window.filmPanel().applyButton());
    baked();
    // A slider tool.
    click(*window.editPanel().toolButton(editor.editTools().editButtonExposure));
    window.editPanel().slider().set_value(0.3);
    click(window.editPanel().confirmButton());
    baked();
    // A quarter turn.
    click(*window.editPanel().toolButton(editor.editTools().editButtonRotateFlip));
    click(window.editPanel().rotateButton());
    baked();
    click(window.editPanel().confirmButton());
    ASSERT_TRUE(runUntil([&] { return !window.busy(); }));
    // The Mood, applied.
    click(*window.filmPanel().categoryCell(2));
    click(*window.filmPanel().filmCell(0));
    click(window.filmPanel().applyButton());
    baked();
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[3].width(), 80) << "turned";
    EXPECT_EQ(states[4].height(), 2048) << "the Mood draws at its size setting";

    // Back step by step: the header bar's button, then Ctrl+Z on the window.
    for (int i = 3; i >= 0; --i) {
        if (i % 2) {
            click(window.undoButton());
        } else {
            pressKeys(window, "ctrl+z");
        }
        ASSERT_TRUE(runUntil([&] { return editor.frameImageResize().bitmap().data() == states[i].data(); }))
            << "undo to step " << i;
        EXPECT_TRUE(window.redoButton().get_sensitive());
    }
    EXPECT_FALSE(window.undoButton().get_sensitive());
    EXPECT_EQ(editor.frameImageResize().bitmap().width(), 120);
    // The preview follows: a tier of the photo as opened.
    EXPECT_EQ(editor.sizeOriginal().width, 120);
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));

    // And forward again: the button, then Shift+Ctrl+Z.
    for (int i = 1; i <= 4; ++i) {
        if (i % 2) {
            click(window.redoButton());
        } else {
            pressKeys(window, "shift+ctrl+z");
        }
        ASSERT_TRUE(runUntil([&] { return editor.frameImageResize().bitmap().data() == states[i].data(); }))
            << "redo to step " << i;
    }
    EXPECT_FALSE(window.redoButton().get_sensitive());
    test::screenshot(GTK_WIDGET(window.gobj()), "undo-buttons");
}

// The pixels as they are now, in a buffer of their own.
Bitmap pixelsOf(const Bitmap& bitmap) {
    return Bitmap(bitmap.layout(),
                  std::vector<std::uint8_t>(bitmap.data(), bitmap.data() + bitmap.byteCount()));
}

// Undo and redo of an overlay baked (a light leak) and of a crop, by the keyboard and the header
// bar's buttons: each step gives back the working image's pixels as they were.
TEST_F(EditorTrustTest, UndoAndRedoOfALightLeakAndACropGiveBackThePixels) {
    EditorWindow& window = openWindow();
    openPhoto(window, test::gradientPhoto(120, 80));
    ViewController& editor = window.editor();
    EditPanel& panel = window.editPanel();
    std::vector<Bitmap> states{pixelsOf(editor.frameImageResize().bitmap())};
    const auto baked = [&](const char* step) {
        ASSERT_TRUE(runUntil([&] { return !window.busy() && !panel.toolOpen(); })) << step;
        pump(std::chrono::milliseconds(50));
        states.push_back(pixelsOf(editor.frameImageResize().bitmap()));
        EXPECT_TRUE(window.undoButton().get_sensitive()) << step;
    };

    // The first light-leak set, its fourth overlay, baked.
    click(*panel.toolButton(editor.editTools().editButtonLeak));
    ASSERT_TRUE(runUntil([&] { return panel.leakChoice().get_mapped(); }));
    click(panel.leakChoiceButton(0));
    ASSERT_TRUE(runUntil([&] { return panel.toolOpen() && !panel.leakChoice().get_visible(); }));
    ASSERT_EQ(editor.editTools().editTool(), EditCode::Leak);
    ASSERT_NE(panel.overlayCell(3), nullptr);
    click(*panel.overlayCell(3));
    click(panel.confirmButton());
    baked("the light leak");
    ASSERT_EQ(states[1].width(), 120);
    EXPECT_GT(test::maxChannelDifference(states[1], states[0]), 8) << "the leak changed nothing";

    // A crop to a smaller square at the top left.
    click(*panel.toolButton(editor.editTools().editButtonCrop));
    ASSERT_TRUE(runUntil([&] { return window.cropBox().get_mapped(); }));
    PanGesture shrink;
    shrink.viewTag = 3;
    shrink.location = {100, 100};
    shrink.translation = {-50, -50};
    editor.cropTool().panCircleView(shrink);
    click(panel.confirmButton());
    baked("the crop");
    EXPECT_EQ(states[2].width(), states[2].height());
    EXPECT_LT(states[2].width(), 80);

    const auto expectState = [&](std::size_t i, const std::string& after) {
        ASSERT_TRUE(runUntil([&] {
            const Bitmap& now = editor.frameImageResize().bitmap();
            return !window.busy() && now.width() == states[i].width() && now.height() == states[i].height();
        })) << after;
        EXPECT_EQ(test::maxChannelDifference(editor.frameImageResize().bitmap(), states[i]), 0) << after;
    };
    pressKeys(window, "ctrl+z");
    expectState(1, "Ctrl+Z after the crop");
    click(window.undoButton());
    expectState(0, "the undo button after the leak");
    EXPECT_FALSE(window.undoButton().get_sensitive());
    click(window.redoButton());
    expectState(1, "the redo button");
    pressKeys(window, "shift+ctrl+z");
    expectState(2, "Shift+Ctrl+Z");
    EXPECT_FALSE(window.redoButton().get_sensitive());
    // The preview shows the cropped photo again: a square frame's photo inside the area.
    editor.finishPendingPreview();
    EXPECT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    EXPECT_EQ(editor.sizeOriginal().width, editor.sizeOriginal().height);
}

// The history stays within its memory budget: the oldest step goes first, and a notice says so.
TEST_F(EditorTrustTest, TheHistoryKeepsToItsBudgetAndSaysSo) {
    EditorWindow& window = openWindow();
    openPhoto(window, test::gradientPhoto(120, 80));
    ViewController& editor = window.editor();
    // Room for two earlier images of 120 x 80.
    editor.setHistoryBudget(2 * 120 * 80 * 4 + 100);
    const Bitmap opened = editor.frameImageResize().bitmap();
    click(*window.editPanel().toolButton(editor.editTools().editButtonRotateFlip));
    for (int turn = 0; turn < 3; ++turn) click(window.editPanel().flipHorizontalButton());
    click(window.editPanel().confirmButton());
    EXPECT_TRUE(runUntil([&] { return toastShowing(window, "can no longer be undone"); }));
    click(window.undoButton());
    click(window.undoButton());
    EXPECT_FALSE(window.undoButton().get_sensitive());
    EXPECT_NE(editor.frameImageResize().bitmap().data(), opened.data()) << "the oldest step was dropped";
}

// Quitting, opening another photo or one handed over by a second launch with unsaved edits asks
// "Save changes?": Cancel keeps everything, Discard goes on, Save saves first and then goes on.
TEST_F(EditorTrustTest, UnsavedEditsAreAskedAboutBeforeTheyAreDiscarded) {
    EditorWindow& window = openWindow();
    openPhoto(window, test::gradientPhoto(120, 80));
    const fs::path other = dir_.path() / "other.jpg";
    ASSERT_TRUE(
        writeFileAtomically(other, encodeJPEG(test::gradientPhoto(64, 96), JPEGOptions{95}).value()).ok());

    // Nothing edited: no question.
    int proceeded = 0;
    window.confirmDiscard([&] { ++proceeded; });
    EXPECT_EQ(proceeded, 1);
    EXPECT_EQ(window.saveChangesDialog(), nullptr);

    // A film chosen is an unsaved edit: opening another photo asks; Cancel keeps the photo.
    window.chooseFilm(2);
    window.openFile(other);
    ASSERT_NE(window.saveChangesDialog(), nullptr);
    EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(window.saveChangesDialog())),
                 "Save changes?");
    for (const char* response : {"save", "discard", "cancel"})
        EXPECT_TRUE(
            adw_message_dialog_has_response(ADW_MESSAGE_DIALOG(window.saveChangesDialog()), response));
    test::screenshot(GTK_WIDGET(window.saveChangesDialog()), "save-changes");
    respond(window.saveChangesDialog(), "cancel");
    EXPECT_EQ(window.saveChangesDialog(), nullptr);
    EXPECT_FALSE(window.confirmation().shown());
    EXPECT_EQ(window.editor().filterPreviewName(), "TLVN_03.jpg");

    // Save: the photo is saved, then the other one opens.
    window.openFile(other);
    ASSERT_NE(window.saveChangesDialog(), nullptr);
    respond(window.saveChangesDialog(), "save");
    ASSERT_TRUE(runUntil([&] { return window.confirmation().shown(); })) << "the other photo never opened";
    ASSERT_EQ(libraryPhotos().size(), 1u);
    click(window.confirmation().selectButton());
    ASSERT_TRUE(runUntil([&] { return !window.busy(); }));
    EXPECT_EQ(window.editor().frameImageResize().bitmap().width(), 64);

    // A step baked, then the window closed: asked; Discard closes without saving.
    click(*window.editPanel().toolButton(window.editor().editTools().editButtonRotateFlip));
    click(window.editPanel().rotateButton());
    click(window.editPanel().confirmButton());
    ASSERT_TRUE(window.editor().hasUnsavedEdits());
    window.close();
    ASSERT_NE(window.saveChangesDialog(), nullptr);
    EXPECT_TRUE(window.get_visible()) << "the window waits for the answer";
    respond(window.saveChangesDialog(), "discard");
    EXPECT_TRUE(runUntil([&] { return !window.get_visible(); }));
    EXPECT_EQ(libraryPhotos().size(), 1u);
}

// The program itself, run as a person starts it: Ctrl+Q, and a photo handed over by a second launch
// of the program, with unsaved edits ask "Save changes?"; Cancel keeps the window and its photo,
// Discard goes on (the other photo opens; the program ends without saving).
TEST_F(EditorTrustTest, QuittingAndASecondLaunchWithUnsavedEditsAskFirst) {
    // The program's settings, documents and library in the test's folder.
    const fs::path home = dir_.path() / "program";
    const std::pair<const char*, std::string> environment[] = {
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"ARDENO_LIBRARY_DIR", (home / "library").string()},
        {"ARDENO_FIXED_LOCATION", "denied"},
    };
    for (const auto& [name, value] : environment) g_setenv(name, value.c_str(), TRUE);
    const fs::path photo = dir_.path() / "photo.jpg", other = dir_.path() / "other.jpg";
    ASSERT_TRUE(
        writeFileAtomically(photo, encodeJPEG(test::gradientPhoto(120, 80), JPEGOptions{95}).value()).ok());
    ASSERT_TRUE(
        writeFileAtomically(other, encodeJPEG(test::gradientPhoto(64, 96), JPEGOptions{95}).value()).ok());

    auto program = ArdenoApplication::create();
    bool walked = false, timedOut = false;
    const auto walk = [&] {
        EditorWindow* window = program->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(runUntil([&] { return test::showsFrameAtItsPixelSize(window->preview()); }));
        window->openFile(photo);
        ASSERT_TRUE(window->confirmation().shown());
        click(window->confirmation().selectButton());
        ASSERT_TRUE(runUntil([&] { return !window->busy(); }));
        window->chooseFilm(2);
        ASSERT_TRUE(window->editor().hasUnsavedEdits());
        const auto answer = [&](const char* response, const std::string& asked) {
            ASSERT_TRUE(runUntil([&] { return window->saveChangesDialog() != nullptr; }))
                << asked << " asked nothing";
            EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(window->saveChangesDialog())),
                         "Save changes?");
            respond(window->saveChangesDialog(), response);
            pump(std::chrono::milliseconds(200));
        };
        // Another launch of the program, given the other photo: it hands it over and ends.
        const auto launchAgain = [&] {
            test::run("'" ARDENO_FILM "' '" + other.string() + "' >/dev/null 2>&1 &");
        };

        pressKeys(*window, "ctrl+q");
        answer("cancel", "Ctrl+Q");
        EXPECT_TRUE(window->get_visible()) << "Cancel closed the window";
        EXPECT_EQ(program->get_windows().size(), 1u);

        launchAgain();
        answer("cancel", "the second launch");
        EXPECT_FALSE(window->confirmation().shown()) << "Cancel opened the other photo";
        EXPECT_EQ(window->editor().frameImageResize().bitmap().width(), 120);
        EXPECT_EQ(window->editor().filterPreviewName(), "TLVN_03.jpg");

        launchAgain();
        answer("discard", "the second launch");
        ASSERT_TRUE(runUntil([&] { return window->confirmation().shown(); }))
            << "the other photo never opened";
        click(window->confirmation().selectButton());
        ASSERT_TRUE(runUntil([&] { return !window->busy(); }));
        EXPECT_EQ(window->editor().frameImageResize().bitmap().width(), 64);

        window->chooseFilm(3);
        pressKeys(*window, "ctrl+q");
        answer("discard", "Ctrl+Q");
        EXPECT_TRUE(runUntil([&] { return !window->get_visible(); }));
        walked = true;
    };
    program->signal_activate().connect([&] { Glib::signal_idle().connect_once(walk); }, true);
    // Should the program not end, the test does.
    auto guard = Glib::signal_timeout().connect_seconds(
        [&] {
            timedOut = true;
            program->quit();
            return false;
        },
        120);
    char name[] = "ardeno-film";
    char* arguments[] = {name, nullptr};
    program->run(1, arguments);
    guard.disconnect();
    EXPECT_TRUE(walked);
    EXPECT_FALSE(timedOut) << "Discard did not end the program";
    EXPECT_TRUE(test::jpegPhotosIn(home / "library").empty()) << "Discard saved";
    program.reset();
    // The program's own main queue went with it.
    test::setUpWidgetTests();
    for (const auto& [name, value] : environment) g_unsetenv(name);
}

// The mean of a frame's colour channels over the photo (the black bars around it left out).
double meanLevel(const Bitmap& frame) {
    double sum = 0;
    long count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const std::uint8_t* p = frame.row(y) + x * 4;
            if (p[0] + p[1] + p[2] == 0) continue;
            sum += p[0] + p[1] + p[2];
            ++count;
        }
    return count ? sum / (3.0 * count) : 0;
}

// After a save, an applied tool or a resize, the film's controls are where they were, and a tool
// open across a resize keeps its effect in the preview.
TEST_F(EditorTrustTest, TheFilmControlsStayAfterASaveABakeAndAResize) {
    EditorWindow& window = openWindow();
    openPhoto(window, test::gradientPhoto(120, 80));
    FilmPanel& films = window.filmPanel();
    const auto controlsShown = [&](const char* after) {
        EXPECT_TRUE(films.slider().get_visible()) << after;
        EXPECT_TRUE(films.applyButton().get_visible()) << after;
        EXPECT_TRUE(films.randomButton().get_visible()) << after;
        EXPECT_TRUE(films.filmCell(2)->get_active()) << after;
        EXPECT_EQ(window.editor().filterPreviewName(), "TLVN_03.jpg") << after;
    };
    window.chooseFilm(2);
    films.moveStrength(7);
    controlsShown("choosing");

    saveAndWait(window);
    click(window.renderPanel().closeButton());
    ASSERT_TRUE(runUntil([&] { return !window.renderPanel().get_reveal_child(); }));
    controlsShown("a save");
    EXPECT_EQ(films.slider().get_value(), 7);

    click(*window.editPanel().toolButton(window.editor().editTools().editButtonBrightness));
    window.editPanel().slider().set_value(0.2);
    click(window.editPanel().confirmButton());
    ASSERT_TRUE(runUntil([&] { return !window.busy(); }));
    pump(std::chrono::milliseconds(50));
    controlsShown("an applied tool");
    EXPECT_EQ(films.slider().get_value(), 7);

    // A tool open across a resize: the preview shows its effect at the new size.
    window.editor().finishPendingPreview();
    pump(std::chrono::milliseconds(100));
    const double filmOnly = meanLevel(test::download(window.preview().texture()));
    click(*window.editPanel().toolButton(window.editor().editTools().editButtonExposure));
    window.editPanel().slider().set_value(0.5);
    pump(std::chrono::milliseconds(200));
    ASSERT_TRUE(window.editPanel().toolOpen());
    const double withTool = meanLevel(test::download(window.preview().texture()));
    EXPECT_GT(withTool, filmOnly + 15) << "the exposure's effect before the resize";
    const int widthBefore = window.preview().pixelWidth();
    window.set_default_size(900, 700);
    ASSERT_TRUE(
        runUntil([&] { return window.preview().pixelWidth() != widthBefore && previewMatchesArea(); }));
    pump(std::chrono::milliseconds(300));
    window.editor().finishPendingPreview();
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    EXPECT_TRUE(window.editPanel().toolOpen());
    EXPECT_NEAR(meanLevel(test::download(window.preview().texture())), withTool, 3)
        << "the exposure's effect was lost in the resize (before " << filmOnly << ", with the tool "
        << withTool << ")";
    click(window.editPanel().cancelButton());
}

// The one test where size is the point: a 6000 x 4000 photo with a film and a tool is saved at
// 6000 x 4000, and its colours are the preview's (mean within 1 %).
TEST_F(EditorTrustTest, ASixThousandByFourThousandPhotoIsSavedAtFullSize) {
    EditorWindow& window = openWindow();
    openPhoto(window, test::gradientPhoto(6000, 4000), "large.jpg");
    ViewController& editor = window.editor();
    ASSERT_EQ(editor.frameImageResize().bitmap().width(), 6000);
    click(*window.editPanel().toolButton(editor.editTools().editButtonContrast));
    window.editPanel().slider().set_value(0.3);
    click(window.editPanel().confirmButton());
    ASSERT_TRUE(runUntil([&] { return !window.busy(); }, std::chrono::seconds(120)));
    window.chooseFilm(4);
    window.filmPanel().moveStrength(8);
    editor.finishPendingPreview();
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    pump(std::chrono::milliseconds(200));
    // The preview's picture: the area's frame without the bars around the photo.
    const Bitmap frame = test::download(window.preview().texture());
    double sum[3] = {0, 0, 0};
    long count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const std::uint8_t* p = frame.row(y) + x * 4;
            if (p[0] + p[1] + p[2] == 0) continue;  // the bars are black
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            ++count;
        }
    ASSERT_GT(count, 0);

    window.save();
    ASSERT_TRUE(runUntil([&] { return !window.busy() && window.renderPanel().get_reveal_child(); },
                         std::chrono::seconds(120)));
    const auto photos = libraryPhotos();
    ASSERT_EQ(photos.size(), 1u);
    const Bitmap saved = decoded(photos[0]);
    EXPECT_EQ(saved.width(), 6000);
    EXPECT_EQ(saved.height(), 4000);
    EXPECT_EQ(window.renderPanel().message().get_text().raw().find("Saved at"), std::string::npos)
        << "nothing limited the size: " << window.renderPanel().message().get_text().raw();
    double savedSum[3] = {0, 0, 0};
    for (int y = 0; y < saved.height(); y += 2)
        for (int x = 0; x < saved.width(); x += 2)
            for (int c = 0; c < 3; ++c) savedSum[c] += saved.row(y)[x * 4 + c];
    const double savedCount = (saved.height() / 2.0) * (saved.width() / 2.0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(savedSum[c] / savedCount, sum[c] / count, 2.55) << "channel " << c;
}

// Where a limit still applies it is said: a photo beyond this machine's (here lowered) limit is
// saved at the limit, and the saved notice says the size and why.
TEST_F(EditorTrustTest, ASizeLimitIsSaidInTheSavedNotice) {
    EditorWindow& window = openWindow();
    prismel::PrismelContext::overrideMaximumTextureSizeForTesting(100);
    openPhoto(window, test::gradientPhoto(150, 100), "wide.jpg");
    prismel::PrismelContext::overrideMaximumTextureSizeForTesting(0);
    saveAndWait(window);
    const std::string text = window.renderPanel().message().get_text().raw();
    EXPECT_NE(text.find("Saved at 100 \u00d7 67 pixels"), std::string::npos) << text;
    EXPECT_NE(text.find("150 \u00d7 100"), std::string::npos) << text;
    const auto photos = libraryPhotos();
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(decoded(photos[0]).width(), 100);
}

}  // namespace
}  // namespace ardeno::gtk
