// The camera window on real widgets (under a virtual display) with the test pattern as the camera:
// the live picture through the film against the engine's own render of the same frame, photos
// taken by the shutter button and the shutter keys, the self-timer's countdown, the controls, and
// the editor's camera button that follows whether a camera is there.
#include <adwaita.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>

#include "CameraTestSupport.h"
#include "EngineTestSupport.h"
#include "PrismelContext.h"
#include "TempDirectory.h"
#include "app/FilmCatalogue.h"
#include "gtk/ArdenoApplication.h"
#include "gtk/CameraWindow.h"
#include "gtk/EditorWindow.h"
#include "gtk/GlibMainQueue.h"
#include "platform/ImageCodec.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::download;
using test::pump;
using test::runUntil;

// The largest channel difference in the rows above `rows`.
int maxDifferenceAbove(const Bitmap& a, const Bitmap& b, int rows) {
    int largest = 0;
    for (int y = 0; y < std::min(rows, a.height()); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const auto p = test::pixelAt(a, x, y), q = test::pixelAt(b, x, y);
            for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(p[c] - q[c]));
        }
    return largest;
}

// The grid's lines found drawn over the picture, as the marks layer paints it now: of the four
// thirds lines (two columns, two rows), how many are there, with the space between them clear.
int gridLinesDrawn(CameraWindow& window) {
    const Bitmap marks = download(Glib::wrap(test::renderWidget(GTK_WIDGET(window.marks().gobj()))));
    const Gdk::Rectangle r = window.pictureRect();
    auto alpha = [&](double x, double y) {
        return test::pixelAt(marks, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)))[3];
    };
    // A line's ink across the pixels on either side of where it should be (a line drawn on a
    // pixel edge shares itself between the two).
    auto column = [&](double x, double y) { return alpha(x - 1, y) + alpha(x, y) + alpha(x + 1, y); };
    auto row = [&](double x, double y) { return alpha(x, y - 1) + alpha(x, y) + alpha(x, y + 1); };
    int lines = 0;
    for (int i = 1; i < 3; ++i) {
        // Sampled a sixth of the way in, away from where the lines cross.
        if (column(r.get_x() + r.get_width() * i / 3.0, r.get_y() + r.get_height() / 6.0) > 100) ++lines;
        if (row(r.get_x() + r.get_width() / 6.0, r.get_y() + r.get_height() * i / 3.0) > 100) ++lines;
    }
    EXPECT_EQ(alpha(r.get_x() + r.get_width() / 6.0, r.get_y() + r.get_height() / 6.0), 0);
    EXPECT_EQ(alpha(r.get_x() + r.get_width() / 2.0, r.get_y() + r.get_height() / 2.0), 0);
    return lines;
}

class CameraWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::setUpWidgetTests(); }

    CameraWindowTest() {
        // The back camera is the still colour bars.
        setenv("ARDENO_CAMERA", "test-back", 1);
        fs::create_directories(dir_.path() / "Documents");
        defaults_ = std::make_unique<UserDefaults>(dir_.path() / "config");
        delegate_ = std::make_unique<AppDelegate>(*defaults_, dir_.path() / "Documents");
    }

    ~CameraWindowTest() override {
        camera_.reset();
        if (editor_) {
            editor_->set_visible(false);
            editor_.reset();
        }
        pump(std::chrono::milliseconds(20));
        unsetenv("ARDENO_CAMERA");
    }

    fs::path libraryFolder() const { return dir_.path() / "library"; }

    CameraWindow& openCamera(int width = 800, int height = 600) {
        CameraWindowOptions options;
        options.width = width;
        options.height = height;
        options.library = std::make_shared<PhotoLibrary>(libraryFolder());
        options.location = std::make_shared<FixedLocationService>(std::nullopt);
        options.scheduler = scheduler_;
        options.sessionPreset = prismel::kCaptureSessionPreset640x480;
        camera_ = std::make_unique<CameraWindow>(*delegate_, options, [this] { ++closed_; });
        camera_->present();
        if (auto still = camera_->screen().stillCamera()) still->setDelegate(&keeper_);
        EXPECT_TRUE(runUntil([&] { return previewMatchesArea(); })) << "no live frame at the area's size";
        return *camera_;
    }

    bool previewMatchesArea() { return test::showsFrameAtItsPixelSize(camera_->preview()); }

    // Lets a few frames through after a change, so the one on screen was made after it.
    void waitForFrames(int count) {
        const auto before = camera_->preview().framesShown();
        ASSERT_TRUE(runUntil([&] { return camera_->preview().framesShown() >= before + count; }));
    }

    // The engine's render of a camera frame through the camera's chain, into a view of the preview's size.
    Bitmap engineRender(const Bitmap& frame, const std::string& film, int strength) {
        const auto& shown = camera_->screen().previewView();
        return test::cameraLookInView(frame, film, strength, shown->bounds(), shown->contentScaleFactor());
    }

    // The picture on screen and the camera frame it came from: the camera is held still first.
    std::pair<Bitmap, Bitmap> shownFrame() {
        camera_->screen().stillCamera()->pauseCameraCapture();
        prismel::dispatchSyncOnProcessingQueue([] {});
        pump(std::chrono::milliseconds(150));
        auto result = std::make_pair(download(camera_->preview().texture()), keeper_.last());
        camera_->screen().stillCamera()->resumeCameraCapture();
        return result;
    }

    std::vector<fs::path> libraryPhotos() const { return test::jpegPhotosIn(libraryFolder()); }

    test::TempDirectory dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<AppDelegate> delegate_;
    std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>();
    test::FrameKeeper keeper_;
    std::unique_ptr<CameraWindow> camera_;
    int closed_ = 0;
    Application shell_;
    std::unique_ptr<EditorWindow> editor_;
};

TEST_F(CameraWindowTest, LiveFramesShowTheFilmAtTheChosenStrength) {
    CameraWindow& window = openCamera();
    ASSERT_EQ(window.layout(), LayoutKind::Wide);
    ASSERT_NE(window.filmCell(2), nullptr);
    click(*window.filmCell(2));
    EXPECT_EQ(window.screen().filterPreviewName(), "TLVN_03.jpg");
    EXPECT_TRUE(window.filmCell(2)->get_active());
    // Moved without a press (keyboard, wheel): one whole touch, stored as the camera's strength.
    window.slider().set_value(8);
    EXPECT_EQ(window.screen().filmChoice().strength, 8);
    waitForFrames(3);

    const auto [shown, frame] = shownFrame();
    ASSERT_FALSE(frame.empty());
    const Bitmap expected = engineRender(frame, "TLVN_03.jpg", 8);
    ASSERT_EQ(shown.width(), expected.width());
    ASSERT_EQ(shown.height(), expected.height());
    // The bars are compared; the pattern's noise patch (its lowest quarter) is new in every frame.
    const Gdk::Rectangle picture = window.pictureRect();
    const int scale = window.preview().get_scale_factor();
    const int barsEnd = (picture.get_y() + picture.get_height() * 3 / 4) * scale;
    EXPECT_LE(maxDifferenceAbove(shown, expected, barsEnd), 2);
    // The film and its strength matter: the same frame at another strength is visibly different.
    EXPECT_GT(maxDifferenceAbove(shown, engineRender(frame, "TLVN_03.jpg", 2), barsEnd), 8);

    // Frames keep coming: the picture is live, not a still.
    waitForFrames(3);
    EXPECT_GE(window.previewSlot().delivered(), 6u);
}

// A key's step is one step of the camera's strength (no press and release around it); a drag with
// the real pointer shows the tenth on the big label while held. Neither shows the camera's controls
// again, and a film chosen past the window (the picker driven directly) is highlighted all the same.
TEST_F(CameraWindowTest, StrengthAndFilmChangesShowThroughThePickersSignalsAlone) {
    CameraWindow& window = openCamera();
    ASSERT_NE(window.filmCell(2), nullptr);
    click(*window.filmCell(2));
    FilmPicker& picker = window.screen().filmPicker();
    int strengthChanges = 0, controlChanges = 0;
    const Subscription strength(picker.onStrengthChanged, [&] { ++strengthChanges; });
    const Subscription controls(picker.onControlsChanged, [&] { ++controlChanges; });
    const int shows = window.controlShows();

    window.slider().set_value(8);
    EXPECT_EQ(window.screen().filmChoice().strength, 8);
    EXPECT_EQ(strengthChanges, 1);
    EXPECT_EQ(controlChanges, 0) << "a key's step pressed and let go of the slider";
    EXPECT_FALSE(window.bigLabel().get_visible());

    {
        test::HeldPointer pointer(window.slider(), 0.2);
        pointer.moveTo(0.45);
        const int held = window.screen().filmChoice().strength;
        EXPECT_LT(held, 8);
        EXPECT_EQ(window.slider().get_value(), held);
        EXPECT_TRUE(window.bigLabel().get_visible());
        EXPECT_EQ(window.bigLabel().get_text().raw(), std::to_string(held * 10) + "%");
    }
    EXPECT_FALSE(window.bigLabel().get_visible());
    const int dragged = window.screen().filmChoice().strength;
    waitForFrames(3);
    const auto [shown, frame] = shownFrame();
    ASSERT_FALSE(frame.empty());
    const Gdk::Rectangle picture = window.pictureRect();
    const int barsEnd =
        (picture.get_y() + picture.get_height() * 3 / 4) * window.preview().get_scale_factor();
    EXPECT_LE(maxDifferenceAbove(shown, engineRender(frame, "TLVN_03.jpg", dragged), barsEnd), 2);
    EXPECT_EQ(window.controlShows(), shows) << "a strength change showed the camera's controls again";

    picker.selectFilm(5);
    EXPECT_TRUE(window.filmCell(5)->get_active());
    EXPECT_FALSE(window.filmCell(2)->get_active());
    EXPECT_EQ(window.slider().get_value(), 5);
    EXPECT_TRUE(window.favoriteButton().get_visible());
    EXPECT_EQ(window.controlShows(), shows);
}

TEST_F(CameraWindowTest, TheShutterButtonAndTheShutterKeysEachSaveAJPEGInTheLibrary) {
    CameraWindow& window = openCamera();
    click(*window.filmCell(1));
    struct Case {
        const char* name;
        std::function<bool()> press;  // true when the press was taken
        bool takesPhoto;
    };
    auto key = [&](guint keyval) {
        return [&window, keyval] {
            gboolean handled = FALSE;
            g_signal_emit_by_name(window.keyController()->gobj(), "key-pressed", keyval, 0u,
                                  static_cast<GdkModifierType>(0), &handled);
            return handled == TRUE;
        };
    };
    const Case cases[] = {
        {"shutter button",
         [&] {
             click(window.shutterButton());
             return true;
         },
         true},
        {"space bar", key(GDK_KEY_space), true},
        {"volume up", key(GDK_KEY_AudioRaiseVolume), true},
        {"volume down", key(GDK_KEY_AudioLowerVolume), true},
        {"another key", key(GDK_KEY_a), false},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.press(), c.takesPhoto);
        if (c.takesPhoto) ++expected;
        ASSERT_TRUE(runUntil([&] { return !window.screen().isCapturing(); }));
        ASSERT_TRUE(runUntil([&] { return libraryPhotos().size() == expected; })) << libraryPhotos().size();
        // The window follows the screen on its next refresh, which a loaded machine may delay.
        EXPECT_TRUE(runUntil([&] {
            return window.screen().photoCaptureButton.enabled && window.shutterButton().get_sensitive();
        }));
    }
    for (const auto& photo : libraryPhotos()) {
        std::ifstream in(photo, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        auto image = decodeImage(bytes);
        ASSERT_TRUE(image) << photo;
        // At the stand-in's photo mode, not the preview's 640 × 480.
        const auto mode =
            prismel::photoModeAmong(prismel::PrismelCaptureDevice::standInModes(), true).value();
        EXPECT_EQ(image->width(), mode.width);
        EXPECT_EQ(image->height(), mode.height);
    }
    // "Saved in …" reached the user.
    ASSERT_FALSE(window.notices().shown().empty());
    EXPECT_NE(window.notices().shown().back().find(libraryFolder().string()), std::string::npos);
}

TEST_F(CameraWindowTest, TheSelfTimerCountsDownOnTheBigLabelBeforeTheShot) {
    CameraWindow& window = openCamera();
    click(window.timerButton());
    EXPECT_EQ(window.screen().timerTime(), 3);
    click(window.shutterButton());
    ASSERT_TRUE(runUntil([&] { return window.bigLabel().get_visible(); }));
    for (const char* second : {"3", "2", "1"}) {
        EXPECT_EQ(window.bigLabel().get_text(), second);
        EXPECT_FALSE(window.shutterButton().get_sensitive());
        EXPECT_FALSE(window.filmStrip().get_sensitive());
        EXPECT_TRUE(libraryPhotos().empty());
        // The window follows the screen's countdown on its own: nothing here refreshes it.
        scheduler_->advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(runUntil([&] { return libraryPhotos().size() == 1; }));
    pump(std::chrono::milliseconds(150));
    EXPECT_FALSE(window.bigLabel().get_visible());
    EXPECT_TRUE(window.shutterButton().get_sensitive());
}

TEST_F(CameraWindowTest, TheCloseButtonAndEscapeEndTheCountdownWithoutAShot) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close button");
        closed_ = 0;
        CameraWindow& window = openCamera();
        click(window.timerButton());
        click(window.shutterButton());
        ASSERT_TRUE(runUntil([&] { return window.bigLabel().get_visible(); }));
        scheduler_->advance(std::chrono::seconds(1));
        ASSERT_EQ(window.bigLabel().get_text(), "2");
        EXPECT_TRUE(window.closeButton().get_sensitive());
        if (escape)
            test::run("xdotool search --sync --onlyvisible --name '^" + std::string(window.get_title()) +
                      "$' windowfocus --sync key Escape");
        else
            click(window.closeButton());
        EXPECT_TRUE(runUntil([&] { return closed_ == 1; }, std::chrono::seconds(5)));
        EXPECT_FALSE(window.get_visible());
        // The seconds left pass: nothing is taken.
        scheduler_->advance(std::chrono::seconds(5));
        pump(std::chrono::milliseconds(300));
        EXPECT_TRUE(libraryPhotos().empty());
        EXPECT_EQ(scheduler_->pending(), 0u);
        camera_.reset();
        pump(std::chrono::milliseconds(50));
    }
}

TEST_F(CameraWindowTest, WithoutACameraTheWindowSaysWhatToCheck) {
    setenv("ARDENO_CAMERA", "none", 1);
    CameraWindowOptions options;
    options.library = std::make_shared<PhotoLibrary>(libraryFolder());
    options.location = std::make_shared<FixedLocationService>(std::nullopt);
    options.scheduler = scheduler_;
    camera_ = std::make_unique<CameraWindow>(*delegate_, options, [this] { ++closed_; });
    camera_->present();
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(camera_->noCameraPage()); }))
        << "a black picture and a grey shutter say nothing";
    EXPECT_STREQ(adw_status_page_get_title(ADW_STATUS_PAGE(camera_->noCameraPage())), "No Camera Found");
    const char* description = adw_status_page_get_description(ADW_STATUS_PAGE(camera_->noCameraPage()));
    ASSERT_TRUE(description);
    EXPECT_NE(std::string(description).find("connected"), std::string::npos);
    EXPECT_FALSE(camera_->shutterButton().get_sensitive());
    test::screenshot(GTK_WIDGET(camera_->gobj()), "camera-none");
    click(camera_->closeButton());
    EXPECT_TRUE(runUntil([&] { return closed_ == 1; }));
}

TEST_F(CameraWindowTest, LaunchingIntoTheCameraWithoutOneOpensTheEditorWithANotice) {
    setenv("ARDENO_CAMERA", "none", 1);
    defaults_->setInteger(2, kLaunchbyDefaultKey);  // the camera
    ASSERT_TRUE(defaults_->synchronize().ok());
    EditorStartServices services;
    services.library = std::make_shared<PhotoLibrary>(libraryFolder());
    services.location = std::make_shared<FixedLocationService>(std::nullopt);
    services.fixedLocation = true;
    editor_ = std::make_unique<EditorWindow>(*delegate_, shell_, EditorWindowOptions{800, 600, services});
    editor_->present();
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(editor_->cameraWindow(), nullptr);
    const auto& shown = editor_->notices().shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "No camera was found: the editor opened instead"),
              shown.end());
}

TEST_F(CameraWindowTest, ControlsCycleAndShowOnThePicture) {
    CameraWindow& window = openCamera();
    PhotoViewController& screen = window.screen();
    // The test pattern has no flash: its button is not there at all.
    EXPECT_FALSE(window.flashButton().get_visible());

    EXPECT_FALSE(window.gridShown());
    EXPECT_EQ(gridLinesDrawn(window), 0);
    click(window.gridButton());
    EXPECT_TRUE(window.gridShown());
    EXPECT_EQ(gridLinesDrawn(window), 4);
    EXPECT_EQ(window.gridButton().get_opacity(), 1.0);

    // Square: the picture itself turns square, and the grid with it.
    click(window.ratioButton());
    EXPECT_EQ(screen.changeRatioButton.title, "1:1");
    waitForFrames(3);
    const Gdk::Rectangle square = window.pictureRect();
    EXPECT_NEAR(square.get_width(), square.get_height(), 2);
    EXPECT_TRUE(window.gridShown());
    EXPECT_EQ(gridLinesDrawn(window), 4);  // at the thirds of the square picture
    EXPECT_EQ(defaults_->integerForKey(kGridKey), 4);
    click(window.ratioButton());
    waitForFrames(3);
    const Gdk::Rectangle wide = window.pictureRect();
    EXPECT_NEAR(static_cast<double>(wide.get_width()) / wide.get_height(), 4.0 / 3.0, 0.02);

    // Timer: off, 3 s, 10 s, off.
    for (int expected : {3, 10, 0}) {
        click(window.timerButton());
        EXPECT_EQ(screen.timerTime(), expected);
    }

    // The test pattern takes no focus or exposure point: a tap shows no reticle that would
    // pretend otherwise.
    ASSERT_FALSE(window.takesPoints());
    g_signal_emit_by_name(window.previewGesture()->gobj(), "drag-begin", 200.0, 150.0);
    EXPECT_TRUE(screen.focusButton.frame.x < 0 || screen.focusButton.hidden);

    // The strips hide and come back; the random pick chooses a film; the favourite is stored.
    click(window.stripsButton());
    EXPECT_FALSE(window.filmStrip().get_can_target());
    EXPECT_FALSE(window.randomButton().get_visible());
    click(window.stripsButton());
    EXPECT_TRUE(window.filmStrip().get_can_target());
    click(window.randomButton());
    const std::string film = screen.filterPreviewName();
    EXPECT_EQ(film.rfind("TLVN_", 0), 0u) << film;
    ASSERT_TRUE(window.favoriteButton().get_visible());
    const bool before = window.favoriteButton().get_active();
    window.favoriteButton().set_active(!before);
    EXPECT_EQ(screen.buttonFavorite.selected, !before);
    EXPECT_EQ(isFavorite(delegate_->userDefaults(), film), !before);

    // The close button dismisses the screen: the window goes and the editor's film is its own again.
    click(window.closeButton());
    EXPECT_EQ(closed_, 1);
    EXPECT_FALSE(window.get_visible());
}

TEST_F(CameraWindowTest, ANarrowWindowShowsEveryControlInside) {
    setenv("ARDENO_CAMERA", "test", 1);  // a back and a front camera: the switch is there too
    CameraWindow& window = openCamera(360, 720);
    ASSERT_EQ(window.layout(), LayoutKind::Narrow);
    pump(std::chrono::milliseconds(100));
    const int width = window.get_width(), height = window.get_height();
    ASSERT_GT(width, 0);
    // The contents fit the phone's size rather than widening the window.
    EXPECT_LE(width, 360);
    EXPECT_LE(height, 720);
    const std::pair<const char*, Gtk::Widget*> controls[] = {
        {"close", &window.closeButton()},     {"timer", &window.timerButton()},
        {"grid", &window.gridButton()},       {"ratio", &window.ratioButton()},
        {"switch", &window.switchButton()},   {"strips", &window.stripsButton()},
        {"random", &window.randomButton()},   {"slider", &window.slider()},
        {"films", &window.filmStrip()},       {"categories", &window.categoryStrip()},
        {"shutter", &window.shutterButton()}, {"preview", &window.preview()}};
    for (const auto& [name, widget] : controls) {
        SCOPED_TRACE(name);
        graphene_rect_t r;
        ASSERT_TRUE(gtk_widget_compute_bounds(widget->gobj(), GTK_WIDGET(window.gobj()), &r));
        EXPECT_GE(r.origin.x, 0);
        EXPECT_GE(r.origin.y, 0);
        EXPECT_LE(r.origin.x + r.size.width, width + 0.5);
        EXPECT_LE(r.origin.y + r.size.height, height + 0.5);
        EXPECT_GT(r.size.width, 0);
    }
    // The picture keeps most of the height.
    EXPECT_GE(window.preview().get_height(), height / 3);
}

TEST_F(CameraWindowTest, CamerasPluggedInAndOutShowAndEndOnTheWindow) {
    CameraWindow& window = openCamera();
    EXPECT_FALSE(window.switchButton().get_visible());  // one camera: nothing to switch to
    using prismel::PrismelCaptureDevice;
    // The list as the environment's stand-ins give it, with a front camera added.
    auto back = PrismelCaptureDevice::testPattern(prismel::backPosition, 0, "Test pattern (back)");
    auto front = PrismelCaptureDevice::testPattern(prismel::frontPosition, 18, "Test pattern (front)");
    PrismelCaptureDevice::overrideDevicesForTesting(std::vector{back, front});
    EXPECT_TRUE(runUntil([&] { return window.switchButton().get_visible(); }));
    PrismelCaptureDevice::overrideDevicesForTesting(std::vector{front});
    // The back camera was in use: the front one takes over, and the user reads why.
    EXPECT_TRUE(
        runUntil([&] { return window.screen().stillCamera()->cameraPosition() == prismel::frontPosition; }));
    EXPECT_FALSE(window.switchButton().get_visible());
    waitForFrames(2);
    const auto& shown = window.notices().shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "The camera was unplugged"), shown.end());
    // The last one gone: the shutter with it, and no crash.
    PrismelCaptureDevice::overrideDevicesForTesting(std::vector<prismel::PrismelCaptureDevicePtr>{});
    EXPECT_TRUE(runUntil([&] { return !window.shutterButton().get_sensitive(); }));
    EXPECT_FALSE(window.screen().stillCamera()->isRunning());
    PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
}

TEST_F(CameraWindowTest, TheEditorShowsItsOwnFilmAgainWhenTheCameraCloses) {
    EditorStartServices services;
    services.library = std::make_shared<PhotoLibrary>(libraryFolder());
    services.location = std::make_shared<FixedLocationService>(std::nullopt);
    services.fixedLocation = true;
    // A phone-sized editor: its screen draws its preview again when it appears.
    editor_ = std::make_unique<EditorWindow>(*delegate_, shell_, EditorWindowOptions{360, 720, services});
    editor_->present();
    ASSERT_TRUE(runUntil([&] { return editor_->filmPanel().filmCell(1) != nullptr; }));
    editor_->chooseFilm(1);
    editor_->filmPanel().moveStrength(8);
    ASSERT_EQ(editor_->editor().filmChoice().film, "TLVN_02.jpg");
    ASSERT_EQ(editor_->editor().filmChoice().strength, 8);

    editor_->openCamera();
    ASSERT_NE(editor_->cameraWindow(), nullptr);
    CameraWindow& camera = *editor_->cameraWindow();
    ASSERT_TRUE(runUntil([&] { return camera.filmCell(4) != nullptr; }));
    click(*camera.filmCell(4));  // the camera's own film, at the camera's strength 5
    EXPECT_EQ(camera.screen().filmChoice().film, "TLVN_05.jpg");
    EXPECT_EQ(camera.screen().filmChoice().strength, 5);
    // The editor's choice is left as it was while the camera is open.
    EXPECT_EQ(editor_->editor().filmChoice().film, "TLVN_02.jpg");
    EXPECT_EQ(editor_->editor().filmChoice().strength, 8);

    const auto framesBefore = editor_->previewSlot().delivered();
    click(camera.closeButton());
    ASSERT_TRUE(runUntil([&] { return editor_->cameraWindow() == nullptr; }));
    // The film the editor shows, applies and saves is its own, at its slider's strength.
    EXPECT_EQ(editor_->editor().filmChoice().film, "TLVN_02.jpg");
    EXPECT_EQ(editor_->editor().filmChoice().strength, 8);
    EXPECT_EQ(editor_->editor().filterPreviewName(), "TLVN_02.jpg");
    EXPECT_EQ(editor_->filmPanel().slider().get_value(), 8);
    // …and it drew its preview again as it came back.
    EXPECT_TRUE(runUntil([&] { return editor_->previewSlot().delivered() > framesBefore; }));
}

TEST_F(CameraWindowTest, TheEditorsCameraButtonFollowsWhetherACameraIsThere) {
    struct Case {
        const char* camera;
        bool shown;
    };
    for (const Case c : {Case{"none", false}, Case{"test-back", true}}) {
        SCOPED_TRACE(c.camera);
        setenv("ARDENO_CAMERA", c.camera, 1);
        EditorStartServices services;
        services.library = std::make_shared<PhotoLibrary>(libraryFolder());
        services.location = std::make_shared<FixedLocationService>(std::nullopt);
        services.fixedLocation = true;
        editor_ = std::make_unique<EditorWindow>(*delegate_, shell_, EditorWindowOptions{800, 600, services});
        editor_->present();
        pump(std::chrono::milliseconds(50));
        EXPECT_EQ(editor_->cameraButton().get_visible(), c.shown);
        EXPECT_EQ(editor_->editor().buttonCamera.hidden, !c.shown);
        editor_->openCamera();
        EXPECT_EQ(editor_->cameraWindow() != nullptr, c.shown);
        if (c.shown) {
            CameraWindow& camera = *editor_->cameraWindow();
            EXPECT_TRUE(runUntil([&] { return camera.preview().texture() != nullptr; }));
            // The screen closes itself; the editor lets the window go.
            click(camera.closeButton());
            EXPECT_TRUE(runUntil([&] { return editor_->cameraWindow() == nullptr; }));
        }
        // A camera plugged in or out later moves the button as well.
        using prismel::PrismelCaptureDevice;
        PrismelCaptureDevice::overrideDevicesForTesting(
            c.shown ? std::vector<prismel::PrismelCaptureDevicePtr>{}
                    : std::vector{PrismelCaptureDevice::testPattern(prismel::backPosition, 0, "Plugged in")});
        EXPECT_TRUE(runUntil([&] { return editor_->cameraButton().get_visible() != c.shown; }));
        EXPECT_EQ(editor_->editor().buttonCamera.hidden, c.shown);
        PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
        EXPECT_TRUE(runUntil([&] { return editor_->cameraButton().get_visible() == c.shown; }));
        editor_->set_visible(false);
        editor_.reset();
        pump(std::chrono::milliseconds(20));
    }
}

}  // namespace
}  // namespace ardeno::gtk
