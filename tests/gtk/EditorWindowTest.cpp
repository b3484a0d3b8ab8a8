// The editor window on real widgets (under a virtual display): what it shows and what its controls
// do, driven the way a person would, against the editor's models, the files and the engine's own
// render.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>

#include "EditorTestSupport.h"
#include "EngineTestSupport.h"
#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "TempDirectory.h"
#include "app/LookFile.h"
#include "gtk/ArdenoApplication.h"
#include "gtk/EditorWindow.h"
#include "gtk/GlibMainQueue.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "tests/support/EditorWindowFixture.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::download;
using test::pump;
using test::runUntil;

class EditorWindowTest : public test::EditorWindowFixture {
protected:
    // A window of that size on a library folder of the test's own, with a fixed location (none:
    // location refused), shown and settled: the preview drawn at the area's pixel size.
    EditorWindow& openWindow(int width, int height, std::optional<Location> location = std::nullopt) {
        EditorWindow& window = presentWindow(width, height, location);
        EXPECT_TRUE(runUntil([&] { return previewMatchesArea(); }))
            << "the preview was never drawn at its size";
        return window;
    }

    // Waits until the frame on screen is one drawn after `before` frames.
    void waitForNewFrame(std::uint64_t before) {
        ASSERT_TRUE(runUntil([&] { return window_->preview().framesShown() > before; }));
    }

    // The engine's own render of the preview chain for a film at a strength, into a view of the
    // same size as the window's preview view.
    Bitmap engineRender(const std::string& film, int strength) {
        auto lookup =
            prismel::PrismelFilmLookupFilter::create(prismel::PrismelFilmLook::forTable(film, strength))
                .value();
        return renderLikePreview(window_->editor().frameImagePreview(), lookup);
    }

    std::vector<fs::path> libraryPhotos() const { return test::jpegPhotosIn(libraryFolder()); }
};

TEST_F(EditorWindowTest, PreviewShowsTheEngineRenderOfTheChosenFilmAtTheChosenStrength) {
    EditorWindow& window = openWindow(800, 640);
    ASSERT_EQ(window.layout(), LayoutKind::Wide);

    std::uint64_t before = window.preview().framesShown();
    click(*window.filmPanel().filmCell(2));
    EXPECT_EQ(window.editor().filterPreviewName(), "TLVN_03.jpg");
    waitForNewFrame(before);
    before = window.preview().framesShown();
    window.filmPanel().moveStrength(8);
    waitForNewFrame(before);
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));

    const Bitmap shown = download(window.preview().texture());
    const Bitmap expected = engineRender("TLVN_03.jpg", 8);
    ASSERT_EQ(shown.width(), expected.width());
    ASSERT_EQ(shown.height(), expected.height());
    EXPECT_LE(test::maxChannelDifference(shown, expected), 1);
    // And the film and strength matter: the same chain at another strength is visibly different.
    EXPECT_GT(test::maxChannelDifference(shown, engineRender("TLVN_03.jpg", 2)), 8);
    // What the area itself paints is that frame, pixel for pixel.
    const Bitmap painted = download(Glib::wrap(test::renderWidget(GTK_WIDGET(window.preview().gobj()))));
    ASSERT_EQ(painted.width(), shown.width());
    ASSERT_EQ(painted.height(), shown.height());
    EXPECT_EQ(test::maxChannelDifference(painted, shown), 0);
}

TEST_F(EditorWindowTest, FilmSliderApplyAndSaveChangeTheModelsAndTheFiles) {
    EditorWindow& window = openWindow(800, 640);
    ViewController& editor = window.editor();
    FilmPanel& films = window.filmPanel();
    EXPECT_FALSE(films.slider().get_visible());
    EXPECT_FALSE(window.renderPanel().get_reveal_child());

    click(*films.filmCell(1));
    EXPECT_EQ(editor.filterPreviewName(), "TLVN_02.jpg");
    EXPECT_EQ(editor.filmChoice().strength, 5);
    EXPECT_TRUE(films.slider().get_visible());
    EXPECT_TRUE(films.applyButton().get_visible());
    EXPECT_TRUE(films.filmCell(1)->get_active());
    EXPECT_FALSE(films.filmCell(0)->get_active());

    // The slider moved without a press (keyboard, wheel) is one whole touch: it snaps to 8 and
    // the release stores 8.
    films.slider().set_value(7.6);
    EXPECT_EQ(editor.filmChoice().strength, 8);
    EXPECT_EQ(editor.filterSlider.value, 8);
    EXPECT_EQ(films.slider().get_value(), 8);

    // Apply runs under the progress cover, which takes the input meanwhile.
    click(films.applyButton());
    ASSERT_TRUE(window.busy());
    EXPECT_TRUE(window.progressCover().get_visible());
    EXPECT_TRUE(window.progressCover().get_can_target());
    click(*films.filmCell(4));
    window.stepFilm(1);
    window.save();
    ASSERT_TRUE(runUntil([&] { return !window.busy() && !window.progressCover().get_visible(); }));
    EXPECT_EQ(editor.filterPreviewName(), "LKUP.png");
    EXPECT_FALSE(films.applyButton().get_visible());
    EXPECT_TRUE(window.originalButton().get_visible());
    EXPECT_TRUE(libraryPhotos().empty()) << "a save pressed during apply must not run";

    window.save();
    ASSERT_TRUE(runUntil([&] { return !window.busy() && window.renderPanel().get_reveal_child(); }));
    ASSERT_EQ(libraryPhotos().size(), 1u);
    EXPECT_TRUE(fs::exists(dir_.path() / "Documents" / "ArdenoFilm.jpeg"));
    EXPECT_FALSE(fs::exists(dir_.path() / "Documents" / "Share.jpeg")) << "made when a share asks for it";
    EXPECT_NE(window.renderPanel().message().get_text().raw().find(libraryFolder().string()),
              std::string::npos);

    click(window.renderPanel().closeButton());
    EXPECT_FALSE(window.renderPanel().get_reveal_child());
}

// "Original" held down with the real pointer shows the photo without its film over the preview for
// as long as it is held; letting go (on the button or off it) or a cancelled press hides it again.
TEST_F(EditorWindowTest, OriginalIsShownWhileHeld) {
    EditorWindow& window = openWindow(800, 640);
    const std::uint64_t before = window.preview().framesShown();
    click(*window.filmPanel().filmCell(3));
    waitForNewFrame(before);
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    EXPECT_FALSE(window.originalArea().get_visible());
    Gtk::Button& button = window.originalButton();
    ASSERT_TRUE(button.get_visible());
    int x = 0, y = 0;
    ASSERT_TRUE(test::screenPoint(button, button.get_width() / 2.0, button.get_height() / 2.0, x, y));
    const std::string at = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
    auto shown = [&] { return window.originalArea().get_visible() && window.originalArea().texture(); };

    // Held: the unfiltered photo (the preview's exposure correction alone), not the film.
    test::run(at + " mousedown 1");
    ASSERT_TRUE(runUntil(shown)) << "the original did not come up while held";
    const Bitmap original = download(window.originalArea().texture());
    // The original's chain (the exposure correction alone), and the same with the film after it,
    // drawn into a view of the frame's size.
    auto drawn = [&](const auto& last) {
        auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
        exposure->setExposure(-0.1);
        auto view = std::make_shared<prismel::PrismelView>(
            prismel::Size{static_cast<double>(original.width()), static_cast<double>(original.height())});
        view->layoutSubviews();
        Bitmap frame;
        view->setPresenter([&](const Bitmap& f) { frame = f; });
        auto picture = std::make_shared<prismel::PrismelPicture>(window.editor().frameImagePreview());
        picture->addTarget(exposure);
        exposure->addTarget(last);
        last->addTarget(view);
        picture->processImage();
        prismel::dispatchSyncOnProcessingQueue([] {});
        picture->removeAllTargets();
        exposure->removeAllTargets();
        last->removeAllTargets();
        return frame;
    };
    EXPECT_LE(test::maxChannelDifference(original, drawn(std::make_shared<prismel::PrismelFilter>())), 2);
    auto film = prismel::PrismelFilmLookupFilter::create(
                    prismel::PrismelFilmLook::forTable(window.editor().filterPreviewName(), 5))
                    .value();
    EXPECT_GT(test::maxChannelDifference(original, drawn(film)), 8);
    // Still there a second later, longer than a double click takes.
    test::pump(std::chrono::milliseconds(1000));
    EXPECT_TRUE(window.originalArea().get_visible()) << "hidden while still held";
    test::run("xdotool mouseup 1");
    EXPECT_TRUE(runUntil([&] { return !window.originalArea().get_visible(); }))
        << "still shown after the release";

    // Held, the pointer dragged off the button, then let go there (a while later, so that the
    // press is not a double click).
    test::pump(std::chrono::milliseconds(600));
    test::run(at + " mousedown 1");
    ASSERT_TRUE(runUntil(shown));
    test::run("xdotool mousemove " + std::to_string(x - 150) + " " + std::to_string(y + 150));
    test::pump(std::chrono::milliseconds(200));
    test::run("xdotool mouseup 1");
    EXPECT_TRUE(runUntil([&] { return !window.originalArea().get_visible(); }))
        << "still shown after a release off the button";

    // Held, then the gesture cancelled (as a grab or the widget going away cancels it).
    test::pump(std::chrono::milliseconds(600));
    test::run(at + " mousedown 1");
    ASSERT_TRUE(runUntil(shown));
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(button.gobj()));
    bool cancelled = false;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_DRAG(controller) && gtk_gesture_is_active(GTK_GESTURE(controller))) {
            gtk_event_controller_reset(controller);
            cancelled = true;
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_TRUE(cancelled) << "no held gesture on the button";
    EXPECT_TRUE(runUntil([&] { return !window.originalArea().get_visible(); }))
        << "still shown after the cancel";
    test::run("xdotool mouseup 1");
    test::pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(window.originalArea().get_visible());
}

// Every visible control of the window, except the cells inside a scrolling strip (the strip
// itself counts).
void collectControls(Gtk::Widget& widget, std::vector<Gtk::Widget*>& out) {
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (!child->get_visible()) continue;
        if (dynamic_cast<Gtk::ScrolledWindow*>(child)) {
            out.push_back(child);
            continue;
        }
        if (GTK_IS_BUTTON(child->gobj()) || GTK_IS_RANGE(child->gobj()) || GTK_IS_MENU_BUTTON(child->gobj()))
            out.push_back(child);
        collectControls(*child, out);
    }
}

TEST_F(EditorWindowTest, NarrowWindowShowsEveryControlInside) {
    EditorWindow& window = openWindow(360, 720);
    ASSERT_EQ(window.layout(), LayoutKind::Narrow);
    EXPECT_FALSE(window.editor().device().isTablet());
    click(*window.filmPanel().filmCell(0));
    pump(std::chrono::milliseconds(200));
    // The window did not grow to fit its contents.
    const int width = window.get_width(), height = window.get_height();
    EXPECT_LE(width, 360);
    EXPECT_LE(height, 720);

    std::vector<Gtk::Widget*> controls;
    collectControls(window, controls);
    int checked = 0;
    for (Gtk::Widget* control : controls) {
        if (!control->get_mapped()) continue;
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(control->gobj(), GTK_WIDGET(window.gobj()), &bounds));
        SCOPED_TRACE(G_OBJECT_TYPE_NAME(control->gobj()));
        EXPECT_GE(bounds.origin.x, 0);
        EXPECT_GE(bounds.origin.y, 0);
        EXPECT_LE(bounds.origin.x + bounds.size.width, width + 0.5);
        EXPECT_LE(bounds.origin.y + bounds.size.height, height + 0.5);
        EXPECT_GT(bounds.size.width, 0);
        ++checked;
    }
    // Open, save, menu, slider, apply, favourite, random, both strips and both tabs at least.
    EXPECT_GE(checked, 11);
    EXPECT_TRUE(window.menuTabs().get_mapped());
    EXPECT_TRUE(window.filmPanel().slider().get_mapped());
    EXPECT_TRUE(window.filmPanel().filmStrip().get_mapped());
}

TEST_F(EditorWindowTest, APhotoSavedThroughTheWindowKeepsItsGPSOnlyWithLocationAccess) {
    // A photo carrying its own GPS position, opened the way the chooser would open it.
    Location where;
    where.latitude = 47.5;
    where.longitude = 8.25;
    PropertyDictionary properties;
    properties.set(kImagePropertyGPSDictionary, getGPSDictionaryForLocation(where));
    auto jpeg = encodeJPEG(test::gradientPhoto(120, 90), JPEGOptions{90}).value();
    const fs::path photo = dir_.path() / "with-gps.jpg";
    ASSERT_TRUE(writeFileAtomically(photo, writeImageProperties(jpeg, properties).value()).ok());

    struct Case {
        const char* name;
        std::optional<Location> location;
        bool keepsGps;
    };
    Location fixed;  // the machine's own fixed location, elsewhere: the photo's position must win
    fixed.latitude = -33.9;
    fixed.longitude = 18.4;
    for (const Case& c :
         {Case{"location allowed", fixed, true}, Case{"location refused", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(libraryFolder());
        closeWindow();
        EditorWindow& window = openWindow(800, 640, c.location);
        window.openFile(photo);
        ASSERT_TRUE(window.confirmation().shown());
        click(window.confirmation().selectButton());
        EXPECT_FALSE(window.confirmation().shown());
        EXPECT_EQ(window.editor().frameImageResize().bitmap().width(), 120);
        window.save();
        ASSERT_TRUE(runUntil([&] { return !window.busy() && libraryPhotos().size() == 1; }));
        auto saved = PhotoLibrary::propertiesForAssetURL(PhotoLibrary::assetURLForPath(libraryPhotos()[0]));
        ASSERT_TRUE(saved.ok()) << saved.error();
        const PropertyDictionary* gps = saved->dictionary(kImagePropertyGPSDictionary);
        ASSERT_EQ(gps != nullptr, c.keepsGps);
        if (gps) {
            const PropertyValue* latitude = gps->find(kImagePropertyGPSLatitude);
            ASSERT_NE(latitude, nullptr);
            EXPECT_NEAR(latitude->number().value_or(0), 47.5, 1e-3);
            EXPECT_EQ(*gps->find(kImagePropertyGPSLatitudeRef)->text(), "N");
        }
    }
}

TEST_F(EditorWindowTest, AClosedWindowLeavesNothingOnItsSurfaceThatCallsBackIntoIt) {
    // The editor and the confirmation window it opens over itself.
    auto jpeg = encodeJPEG(test::gradientPhoto(120, 90), JPEGOptions{90}).value();
    const fs::path photo = dir_.path() / "photo.jpg";
    ASSERT_TRUE(writeFileAtomically(photo, jpeg).ok());
    EditorWindow& window = openWindow(800, 640);
    window.openFile(photo);
    ASSERT_TRUE(window.confirmation().shown());
    ASSERT_TRUE(runUntil([] {
        std::size_t realized = 0;
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
            realized += gtk_widget_get_realized(w) ? 1 : 0;
            g_object_unref(w);
        }
        return realized >= 2;
    }));

    // Their surfaces may outlive them (events still queued for a surface hold it), and a surface
    // being sized then must not call a window already gone.
    std::vector<GdkSurface*> surfaces;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w)))
            surfaces.push_back(static_cast<GdkSurface*>(g_object_ref(surface)));
        g_object_unref(w);
    }
    ASSERT_EQ(surfaces.size(), 2u);
    closeWindow();
    const guint computeSize = g_signal_lookup("compute-size", GDK_TYPE_TOPLEVEL);
    for (GdkSurface* surface : surfaces) {
        EXPECT_TRUE(gdk_surface_is_destroyed(surface));
        EXPECT_FALSE(g_signal_has_handler_pending(surface, computeSize, 0, FALSE));
        g_object_unref(surface);
    }
}

TEST_F(EditorWindowTest, CrossingTheBreakpointKeepsThePhotoTheFilmAndWhatIsSaved) {
    // A photo stored sideways (the "right" tag) with a GPS position.
    const Bitmap stored = rotateCounterClockwise(test::gradientPhoto(90, 120).bitmap());
    auto jpeg = encodeJPEG(Image(stored, 1.0, ImageOrientation::Right), JPEGOptions{95}).value();
    Location where;
    where.latitude = 47.5;
    where.longitude = 8.25;
    PropertyDictionary properties;
    properties.set(kImagePropertyOrientation, 6);
    properties.set(kImagePropertyGPSDictionary, getGPSDictionaryForLocation(where));
    const fs::path photo = dir_.path() / "sideways-with-gps.jpg";
    ASSERT_TRUE(writeFileAtomically(photo, writeImageProperties(jpeg, properties).value()).ok());
    Location fixed;
    fixed.latitude = -33.9;
    fixed.longitude = 18.4;

    // The window asked for another size; it is close to it once the toolkit has laid it out.
    const auto resize = [&](EditorWindow& window, int width, int height) {
        window.set_default_size(width, height);
        EXPECT_TRUE(runUntil([&] {
            return layoutForSize(window.get_width(), window.get_height()) == layoutForSize(width, height);
        })) << "the window is "
            << window.get_width() << " x " << window.get_height();
    };

    // Open, choose a film at 7, apply it (the window crosses to the phone layout while the apply
    // runs), choose another at 3, cross back, save; once without the crossings, once with them.
    struct Saved {
        Bitmap pixels;
        PropertyDictionary properties;
    };
    std::pair<int, int> wideArea;  // the preview area's pixel size in the wide window
    const auto editAndSave = [&](bool crossing) -> Saved {
        fs::remove_all(libraryFolder());
        closeWindow();
        EditorWindow& window = openWindow(800, 640, fixed);
        window.openFile(photo);
        click(window.confirmation().selectButton());
        window.chooseFilm(2);
        window.filmPanel().moveStrength(7);
        window.apply();
        EXPECT_TRUE(window.busy());
        if (crossing) {
            resize(window, 360, 720);
            // The profile does not switch under the progress cover (the worker owns the tiers),
            // only once the task is done.
            EXPECT_TRUE(runUntil([&] {
                if (window.busy()) {
                    EXPECT_EQ(window.profileSwitches(), 0);
                }
                return window.profileSwitches() == 1;
            }));
            EXPECT_EQ(window.layout(), LayoutKind::Narrow);
            EXPECT_FALSE(window.editor().device().isTablet());
        }
        EXPECT_TRUE(runUntil([&] { return !window.busy(); }));
        // Apply's history goes with the photo: the applied film is in the working image and the
        // original can be compared.
        EXPECT_EQ(window.editor().session().edits().size(), 0u);
        EXPECT_TRUE(window.originalButton().get_visible());
        window.chooseFilm(4);
        window.filmPanel().moveStrength(3);
        if (!crossing) wideArea = {window.preview().pixelWidth(), window.preview().pixelHeight()};
        if (crossing) {
            ViewController& editor = window.editor();
            const auto viewPixels = [&] {
                const auto& view = editor.previewView();
                return std::pair<int, int>(std::lround(view->bounds().width * view->contentScaleFactor()),
                                           std::lround(view->bounds().height * view->contentScaleFactor()));
            };
            const auto shownPixels = [&] {
                const auto& shown = window.preview().texture();
                return shown ? std::pair<int, int>(shown->get_width(), shown->get_height())
                             : std::pair<int, int>(0, 0);
            };
            const auto sizes = [&] {
                const auto said = [](std::pair<int, int> p) {
                    return std::to_string(p.first) + " x " + std::to_string(p.second);
                };
                return "view " + said(viewPixels()) + ", area " +
                       said({window.preview().pixelWidth(), window.preview().pixelHeight()}) + ", frame " +
                       said(shownPixels());
            };
            // Back to the wide layout. Until it is laid out the area reports its size in the narrow
            // layout at the new width; no frame may be drawn at that size, or the wide preview
            // shows it scaled, blurred, until the next one comes. Every frame shown on the way is
            // at the view's size from before or at the wide area's.
            const std::pair<int, int> before = viewPixels();
            std::set<std::pair<int, int>> shownOnTheWay;
            const auto settled = [&] {
                shownOnTheWay.insert(shownPixels());
                const std::pair<int, int> area{window.preview().pixelWidth(), window.preview().pixelHeight()};
                return window.profileSwitches() == 2 && area == wideArea && viewPixels() == area &&
                       shownPixels() == area;
            };
            window.set_default_size(800, 640);
            EXPECT_TRUE(runUntil(settled)) << sizes();
            // Still so once every frame in flight has landed.
            editor.finishPendingPreview();
            pump(std::chrono::milliseconds(100));
            EXPECT_TRUE(settled()) << sizes();
            shownOnTheWay.erase(before);
            shownOnTheWay.erase(wideArea);
            for (const auto& [width, height] : shownOnTheWay)
                ADD_FAILURE() << "a frame drawn at " << width << " x " << height << " was shown on the way";

            EXPECT_EQ(window.layout(), LayoutKind::Wide);
            EXPECT_TRUE(editor.device().isTablet());
            // The choice as it was, on the new screen and in its widgets.
            EXPECT_EQ(editor.filterPreviewName(), "TLVN_05.jpg");
            EXPECT_EQ(editor.filterSlider.value, 3);
            EXPECT_EQ(editor.filmChoice().strength, 3);
            EXPECT_TRUE(window.filmPanel().slider().get_visible());
            EXPECT_EQ(window.filmPanel().slider().get_value(), 3);
            EXPECT_TRUE(window.filmPanel().filmCell(4)->get_active());
            EXPECT_TRUE(window.originalButton().get_visible());
            // And the preview shows it sharp: the engine's render of that film from the wide
            // profile's tier (a frame from the phone's smaller tier may still be on its way).
            const Bitmap expected = engineRender("TLVN_05.jpg", 3);
            int difference = -1;
            EXPECT_TRUE(runUntil(
                [&] {
                    difference = test::maxChannelDifference(download(window.preview().texture()), expected);
                    return difference >= 0 && difference <= 1;
                },
                std::chrono::seconds(10)))
                << "largest channel difference " << difference;
        }
        window.save();
        EXPECT_TRUE(runUntil([&] { return !window.busy() && libraryPhotos().size() == 1; }));
        if (libraryPhotos().size() != 1) return {};
        auto image = decodeImageFile(libraryPhotos()[0]);
        auto saved = PhotoLibrary::propertiesForAssetURL(PhotoLibrary::assetURLForPath(libraryPhotos()[0]));
        EXPECT_TRUE(image.ok() && saved.ok());
        if (!image || !saved) return {};
        return {image->bitmap(), *saved};
    };

    const Saved plain = editAndSave(false);
    const Saved crossed = editAndSave(true);
    ASSERT_FALSE(plain.pixels.empty());
    ASSERT_FALSE(crossed.pixels.empty());
    EXPECT_EQ(crossed.pixels.width(), plain.pixels.width());
    EXPECT_EQ(crossed.pixels.height(), plain.pixels.height());
    EXPECT_EQ(test::maxChannelDifference(crossed.pixels, plain.pixels), 0);
    ASSERT_NE(crossed.properties.find(kImagePropertyOrientation), nullptr);
    EXPECT_EQ(crossed.properties.find(kImagePropertyOrientation)->integer(), 6);
    EXPECT_EQ(plain.properties.find(kImagePropertyOrientation)->integer(), 6);
    for (const Saved* saved : {&plain, &crossed}) {
        const PropertyDictionary* gps = saved->properties.dictionary(kImagePropertyGPSDictionary);
        ASSERT_NE(gps, nullptr);
        EXPECT_NEAR(gps->find(kImagePropertyGPSLatitude)->number().value_or(0), 47.5, 1e-3);
        EXPECT_NEAR(gps->find(kImagePropertyGPSLongitude)->number().value_or(0), 8.25, 1e-3);
    }
}

// The file chooser as GTK shows it without a desktop portal (its own dialog), driven as a person
// would: the photo filters offered, a file chosen, Open.
TEST_F(EditorWindowTest, TheFileChooserOffersPhotosAndOpensTheChosenOne) {
    const fs::path photo = dir_.path() / "chosen.png";
    ASSERT_TRUE(writeFileAtomically(photo, encodePNG(test::gradientPhoto(64, 48).bitmap()).value()).ok());
    EditorWindow& window = openWindow(800, 640);
    const auto chooserDialog = []() -> GtkWidget* {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* widget = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
            g_object_unref(widget);  // the list keeps its own reference
            if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_visible(widget)) return widget;
        }
        return nullptr;
    };
    window.openPhoto();
    ASSERT_TRUE(runUntil([&] { return chooserDialog() != nullptr; })) << "no file chooser was shown";
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog = chooserDialog();
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    GListModel* filters = gtk_file_chooser_get_filters(chooser);
    std::vector<std::string> names;
    for (guint i = 0; i < g_list_model_get_n_items(filters); ++i) {
        auto* filter = static_cast<GtkFileFilter*>(g_list_model_get_item(filters, i));
        names.emplace_back(gtk_file_filter_get_name(filter));
        g_object_unref(filter);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"All photos", "JPEG photos", "PNG photos", "HEIC and AVIF photos",
                                        "TIFF photos", "WebP photos", "Camera raw photos"}));
    // The first filter lets through every format the decoders read, by type or by name.
    auto* all = static_cast<GtkFilter*>(g_list_model_get_item(filters, 0));
    for (const auto& [type, name] :
         std::vector<std::pair<const char*, const char*>>{{"image/heic", "IMG_0001.HEIC"},
                                                          {"image/avif", "a.avif"},
                                                          {"image/tiff", "scan.tif"},
                                                          {"image/webp", "w.webp"},
                                                          {"image/x-adobe-dng", "raw.dng"},
                                                          {"image/x-canon-cr3", "c.cr3"},
                                                          {"application/octet-stream", "IMG_2.rw2"},
                                                          {"application/octet-stream", "IMG_3.nef"}}) {
        GFileInfo* info = g_file_info_new();
        g_file_info_set_content_type(info, type);
        g_file_info_set_display_name(info, name);
        EXPECT_TRUE(gtk_filter_match(all, info)) << type << " " << name;
        g_object_unref(info);
    }
    GFileInfo* text = g_file_info_new();
    g_file_info_set_content_type(text, "text/plain");
    g_file_info_set_display_name(text, "notes.txt");
    EXPECT_FALSE(gtk_filter_match(all, text));
    g_object_unref(text);
    g_object_unref(all);
    g_object_unref(filters);

    GFile* file = g_file_new_for_path(photo.c_str());
    GError* error = nullptr;
    EXPECT_TRUE(gtk_file_chooser_set_file(chooser, file, &error)) << (error ? error->message : "");
    g_clear_error(&error);
    // The folder loads in the background; the file is selected once it has.
    EXPECT_TRUE(runUntil([&] {
        GFile* selected = gtk_file_chooser_get_file(chooser);
        const bool same = selected && g_file_equal(selected, file);
        if (selected) g_object_unref(selected);
        return same;
    }));
    g_object_unref(file);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    G_GNUC_END_IGNORE_DEPRECATIONS
    ASSERT_TRUE(runUntil([&] { return window.confirmation().shown(); })) << "the chosen photo was not opened";
    click(window.confirmation().selectButton());
    EXPECT_EQ(window.editor().frameImageResize().bitmap().width(), 64);
    EXPECT_EQ(window.editor().frameImageResize().bitmap().height(), 48);
}

// One controller lives across window sizes: crossing the breakpoint either way, with a tool open,
// keeps the same screen object with its photo, history, film, strength and the tool at its value;
// only the profile switches.
TEST_F(EditorWindowTest, CrossingTheBreakpointSwitchesTheProfileOfTheSameScreenWithAToolOpen) {
    EditorWindow& window = openWindow(800, 640);
    ViewController* const screen = &window.editor();
    window.chooseFilm(2);
    window.filmPanel().moveStrength(6);
    click(*window.editPanel().toolButton(screen->editTools().editButtonBrightness));
    window.editPanel().slider().set_value(0.2);
    click(window.editPanel().confirmButton());
    ASSERT_TRUE(runUntil([&] { return !window.busy() && screen->canUndo(); }));
    const std::size_t edits = screen->session().edits().size();
    click(*window.editPanel().toolButton(screen->editTools().editButtonExposure));
    window.editPanel().slider().set_value(0.3);
    ASSERT_TRUE(window.editPanel().toolOpen());
    const double toolValue = screen->editTools().editSlider.value;

    struct Crossing {
        int width, height;
        LayoutKind layout;
        bool tablet;
    };
    int switches = 0;
    for (const Crossing crossing :
         {Crossing{360, 720, LayoutKind::Narrow, false}, Crossing{800, 640, LayoutKind::Wide, true}}) {
        SCOPED_TRACE(crossing.width);
        window.set_default_size(crossing.width, crossing.height);
        ASSERT_TRUE(runUntil([&] { return window.profileSwitches() == switches + 1; }));
        ++switches;
        EXPECT_EQ(window.layout(), crossing.layout);
        EXPECT_EQ(&window.editor(), screen) << "the screen was replaced";
        EXPECT_EQ(screen->device().isTablet(), crossing.tablet);
        EXPECT_EQ(delegate_->window().rootViewController.get(), screen);
        // The preview tier is the new profile's size for the same working image.
        EXPECT_EQ(screen->sizeCompressed(), screen->device().previewTierSize(screen->sizeOriginal(), false));
        EXPECT_EQ(screen->filterPreviewName(), "TLVN_03.jpg");
        EXPECT_EQ(screen->filterSlider.value, 6);
        EXPECT_EQ(screen->session().edits().size(), edits);
        EXPECT_TRUE(screen->canUndo());
        EXPECT_TRUE(window.undoButton().get_sensitive());
        // The tool is still open at its value, in the panel too.
        EXPECT_TRUE(window.editPanel().toolOpen());
        EXPECT_EQ(screen->editTools().editSlider.value, toolValue);
        EXPECT_DOUBLE_EQ(window.editPanel().slider().get_value(), toolValue);
        EXPECT_TRUE(window.filmPanel().filmCell(2)->get_active());
    }
    click(window.editPanel().cancelButton());
    EXPECT_FALSE(window.editPanel().toolOpen());
}

// A task's end reaches the window through the progress overlay's signal: right after the main-loop
// turn in which the overlay went, the cover, the undo button and the film controls show the
// result; nothing waits for a poll to come round. An operation the window did not start (the
// editor driven directly) is shown the same way.
TEST_F(EditorWindowTest, ATasksEndAndAnOperationsChangesAreShownAtOnceBySignals) {
    EditorWindow& window = openWindow(800, 640);
    ViewController& editor = window.editor();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        window.chooseFilm(2 + round);
        window.apply();
        ASSERT_TRUE(window.busy());
        EXPECT_TRUE(window.progressCover().get_visible());
        EXPECT_FALSE(window.undoButton().get_sensitive());
        ASSERT_TRUE(runUntil([&] { return !window.busy(); }));
        EXPECT_FALSE(window.progressCover().get_visible()) << "the cover waited for something";
        EXPECT_TRUE(window.undoButton().get_sensitive());
        EXPECT_TRUE(window.originalButton().get_visible());
        EXPECT_FALSE(window.filmPanel().applyButton().get_visible());
    }
    // Driven past the window: the panels follow the screen's signals by themselves.
    editor.editTools().editOpen(editor.editTools().editButtonContrast);
    EXPECT_TRUE(window.editPanel().toolOpen());
    EXPECT_EQ(window.editPanel().nameLabel().get_text().raw(), editor.editTools().editLabelName.text);
    editor.editTools().editSliderValueChanged(0.25);
    EXPECT_EQ(window.editPanel().valueLabel().get_text().raw(), editor.editTools().editLabelPercent.text);
    EXPECT_DOUBLE_EQ(window.editPanel().slider().get_value(), editor.editTools().editSlider.value);
    editor.editTools().editClose();
    editor.undo();
    EXPECT_TRUE(window.redoButton().get_sensitive());
}

TEST_F(EditorWindowTest, APhotoDroppedOnTheWindowGoesToTheConfirmationStep) {
    const fs::path photo = dir_.path() / "dropped.png";
    ASSERT_TRUE(writeFileAtomically(photo, encodePNG(test::gradientPhoto(64, 48).bitmap()).value()).ok());
    EditorWindow& window = openWindow(800, 640);

    GFile* file = g_file_new_for_path(photo.c_str());
    GSList* files = g_slist_append(nullptr, file);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
    gboolean accepted = FALSE;
    g_signal_emit_by_name(window.dropTarget()->gobj(), "drop", &value, 10.0, 10.0, &accepted);
    g_value_unset(&value);
    g_slist_free(files);
    g_object_unref(file);

    EXPECT_TRUE(accepted);
    ASSERT_TRUE(window.confirmation().shown());
    EXPECT_EQ(window.editor().confirmationImage().bitmap().width(), 64);
    click(window.confirmation().selectButton());
    EXPECT_EQ(window.editor().frameImageResize().bitmap().width(), 64);
}

// Drops a list of files on the window as a file manager would; returns whether it took them.
bool dropFiles(EditorWindow& window, const std::vector<fs::path>& paths) {
    GSList* files = nullptr;
    for (const auto& p : paths) files = g_slist_append(files, g_file_new_for_path(p.c_str()));
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
    gboolean accepted = FALSE;
    g_signal_emit_by_name(window.dropTarget()->gobj(), "drop", &value, 10.0, 10.0, &accepted);
    g_value_unset(&value);
    g_slist_free_full(files, g_object_unref);
    return accepted;
}

TEST_F(EditorWindowTest, LookFilesDroppedOnTheWindowAreImportedIntoTheStrip) {
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    const fs::path cube = dir_.path() / "Negative.cube", bad = dir_.path() / "absurd.cube";
    std::ofstream(cube) << cubeText(
        [](const LookColour& c) {
            return LookColour{1 - c[0], 1 - c[1], 1 - c[2]};
        },
        5, "Negative");
    std::ofstream(bad) << "LUT_3D_SIZE 100000\n";
    EXPECT_TRUE(EditorWindow::isLookFileName("Mood HaldCLUT.png"));
    EXPECT_TRUE(EditorWindow::isLookFileName("teal_lut.png"));
    EXPECT_FALSE(EditorWindow::isLookFileName("holiday.png")) << "a photo, even of a Hald's size";
    EXPECT_FALSE(EditorWindow::isLookFileName("solution.png"));
    EditorWindow& window = openWindow(1100, 760);
    ASSERT_EQ(window.filmPanel().categoryCell(3), nullptr) << "no Imported category without looks";

    ASSERT_TRUE(dropFiles(window, {cube}));
    window.refresh();
    auto* imported = window.filmPanel().categoryCell(3);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->get_label(), "Imported");
    click(*imported);
    ASSERT_NE(window.filmPanel().filmCell(0), nullptr);
    click(*window.filmPanel().filmCell(0));
    EXPECT_EQ(window.editor().filterPreviewName(), "Negative.look.png");
    EXPECT_TRUE(window.filmPanel().removeLookButton().get_visible());

    // A bad file changes nothing and is said, by its name.
    ASSERT_TRUE(dropFiles(window, {bad}));
    ASSERT_TRUE(runUntil([&] {
        return !window.notices().shown().empty() &&
               window.notices().shown().back().find("absurd.cube") != std::string::npos;
    })) << (window.notices().shown().empty() ? "" : window.notices().shown().back());
    EXPECT_EQ(window.editor().importedLooks().size(), 1u);
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(EditorWindowTest, AnUnreadablePhotoIsSaidInANotice) {
    const fs::path broken = dir_.path() / "broken.jpg";
    std::ofstream(broken) << "not a photo";
    EditorWindow& window = openWindow(800, 640);
    const Bitmap before = window.editor().frameImageResize().bitmap();
    window.openFile(broken);
    ASSERT_FALSE(window.notices().shown().empty());
    EXPECT_NE(window.notices().shown().back().find("broken.jpg"), std::string::npos)
        << window.notices().shown().back();
    EXPECT_FALSE(window.confirmation().shown());
    EXPECT_EQ(window.editor().frameImageResize().bitmap().data(), before.data())
        << "the open photo must stay";
}

TEST_F(EditorWindowTest, ARefusedLibraryIsKnownAtLoad) {
    // A library folder below a plain file can never be made.
    std::ofstream(dir_.path() / "file") << "x";
    EditorStartServices services;
    services.library = std::make_shared<PhotoLibrary>(dir_.path() / "file" / "library");
    services.location = std::make_shared<FixedLocationService>(std::nullopt);
    services.fixedLocation = true;
    window_ = std::make_unique<EditorWindow>(*delegate_, shell_, EditorWindowOptions{800, 640, services});
    window_->present();
    ASSERT_TRUE(runUntil([&] { return !window_->notices().shown().empty(); }));
    const std::string& text = window_->notices().shown().back();
    EXPECT_NE(text.find((dir_.path() / "file" / "library").string()), std::string::npos) << text;
    EXPECT_EQ(text.find("Settings > Privacy"), std::string::npos) << "the phone's wording must not show";
    EXPECT_NE(window_->notices().currentDialog(), nullptr);
}

TEST_F(EditorWindowTest, TheStripSelectionFollowsTheFilmShown) {
    EditorWindow& window = openWindow(360, 720);
    FilmPanel& films = window.filmPanel();
    click(*films.filmCell(9));
    EXPECT_TRUE(films.filmCell(9)->get_active());
    pump(std::chrono::milliseconds(100));
    // The last cell of a phone-wide strip was scrolled into view.
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(films.filmCell(9)->gobj()),
                                          GTK_WIDGET(films.filmStrip().gobj()), &bounds));
    EXPECT_LE(bounds.origin.x + bounds.size.width, films.filmStrip().get_width() + 0.5);

    // Another category reloads the strip: no film is selected there.
    click(*films.categoryCell(2));
    EXPECT_EQ(window.editor().filterCategoryName(), "Mood");
    EXPECT_FALSE(window.editor().filterTableFilter.selectedRow.has_value());
    for (int row = 0; row < window.editor().filterTableFilter.rows; ++row)
        EXPECT_FALSE(films.filmCell(row)->get_active());
}

// A strength change, by key or by dragging the slider with the real pointer, moves the slider, its
// percentage and the preview through the film picker's signals, without the window showing the
// whole screen again; a film and a category chosen past the window (the picker driven directly)
// are highlighted in the strips all the same.
TEST_F(EditorWindowTest, StrengthAndFilmChangesShowThroughThePickersSignalsAlone) {
    EditorWindow& window = openWindow(800, 640);
    ViewController& editor = window.editor();
    FilmPanel& films = window.filmPanel();
    click(*films.filmCell(2));
    ASSERT_TRUE(films.slider().get_visible());
    int strengthChanges = 0;
    const Subscription counted(editor.filmPicker().onStrengthChanged, [&] { ++strengthChanges; });
    const int shows = window.screenShows();

    // A key's step: one strength change, drawn, the percentage left hidden.
    std::uint64_t before = window.preview().framesShown();
    films.slider().set_value(8);
    EXPECT_EQ(editor.filmChoice().strength, 8);
    EXPECT_EQ(strengthChanges, 1);
    EXPECT_FALSE(films.percentLabel().get_visible());
    waitForNewFrame(before);

    // Dragged: the percentage follows the tenth while the slider is held, and goes on release.
    before = window.preview().framesShown();
    {
        test::HeldPointer pointer(films.slider(), 0.2);
        pointer.moveTo(0.45);
        const int held = editor.filmChoice().strength;
        EXPECT_LT(held, 8);
        EXPECT_EQ(films.slider().get_value(), held);
        EXPECT_TRUE(films.percentLabel().get_visible());
        EXPECT_EQ(films.percentLabel().get_text().raw(), std::to_string(held * 10) + "%");
        pointer.release();
    }
    EXPECT_FALSE(films.percentLabel().get_visible());
    const int dragged = editor.filmChoice().strength;
    waitForNewFrame(before);
    ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
    EXPECT_LE(test::maxChannelDifference(download(window.preview().texture()),
                                         engineRender("TLVN_03.jpg", dragged)),
              1);
    EXPECT_EQ(window.screenShows(), shows) << "a strength change showed the whole window again";

    // Chosen past the window: the strip's highlight, the slider and the star follow.
    editor.filmPicker().selectFilm(5);
    EXPECT_TRUE(films.filmCell(5)->get_active());
    EXPECT_FALSE(films.filmCell(2)->get_active());
    EXPECT_EQ(films.slider().get_value(), 5);
    EXPECT_TRUE(films.favoriteButton().get_visible());
    editor.filmPicker().selectCategory(2);
    EXPECT_TRUE(films.categoryCell(2)->get_active());
    EXPECT_FALSE(films.categoryCell(1)->get_active());
    ASSERT_EQ(editor.filterCategoryName(), "Mood");
    for (int row = 0; row < editor.filterTableFilter.rows; ++row)
        EXPECT_FALSE(films.filmCell(row)->get_active()) << row;
    EXPECT_FALSE(films.slider().get_visible()) << "the film controls go with another category";
}

TEST_F(EditorWindowTest, AMachineWithoutLocationSaysSoOnce) {
    EditorStartServices services;
    services.library = std::make_shared<PhotoLibrary>(libraryFolder());
    services.location = std::make_shared<FixedLocationService>(std::nullopt);
    services.fixedLocation = false;  // as when GeoClue does not answer and no fixed location is set
    window_ = std::make_unique<EditorWindow>(*delegate_, shell_, EditorWindowOptions{800, 640, services});
    window_->present();
    ASSERT_TRUE(runUntil([&] { return !window_->notices().shown().empty(); }));
    pump(std::chrono::milliseconds(200));
    ASSERT_EQ(window_->notices().shown().size(), 1u);
    EXPECT_NE(window_->notices().shown()[0].find("without GPS"), std::string::npos);
}

}  // namespace
}  // namespace ardeno::gtk
