/*
 * Runs the camera screen against simulated hardware and checks its controls, its live picture, the
 * photos it saves and what it stores for the next opening. The fixture supplies two test-pattern
 * cameras, fake camera controls, a fixed accelerometer and a scheduler that moves only when a test
 * advances it, all rooted in a temporary directory. A test sets up defaults, location or film
 * first and then calls open(), which hands them to a new screen. After that it pumps the main loop
 * with runUntil() until the effect it waits for shows. Live pictures are compared through
 * nextFrame(), which pairs a camera frame with what was presented for it.
 */
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include "CameraTestSupport.h"
#include "EngineTestSupport.h"
#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "TempDirectory.h"
#include "app/FilmCatalogue.h"
#include "app/ImportedLooks.h"
#include "app/PhotoViewController.h"
#include "platform/ImageCodec.h"
#include "platform/MainQueue.h"

namespace ardeno {
namespace {

using prismel::PrismelCaptureDevice;

// The coordinates are repeated as plain numbers in the shutter test's GPS checks, so the two
// places have to change together.
Location paris() {
    Location here;
    here.latitude = 48.8566;
    here.longitude = 2.3522;
    here.altitude = 35.0;
    return here;
}
using prismel::PrismelCaptureDevicePtr;

// A camera with every control, recording what the screen sets.
struct FakeControls final : CameraControls {
    // Each flag answers for a group: flash for both flash and torch, points for all four focus and
    // exposure queries. Clear flash before the screen opens to get a camera without a flash
    // button.
    bool flash = true, points = true;
    FlashMode flashMode_ = FlashMode::Off;
    TorchMode torchMode_ = TorchMode::Off;
    // Empty until the screen sets a point, so a test can tell a point never set from one set to
    // the default. The getters hide that difference by returning the default point.
    std::optional<PointOfInterest> focus, exposure;
    bool hasFlash() const override { return flash; }
    bool hasTorch() const override { return flash; }
    FlashMode flashMode() const override { return flashMode_; }
    TorchMode torchMode() const override { return torchMode_; }
    bool isFocusPointOfInterestSupported() const override { return points; }
    bool isFocusModeSupported(FocusMode) const override { return points; }
    bool isExposurePointOfInterestSupported() const override { return points; }
    bool isExposureModeSupported(ExposureMode) const override { return points; }
    PointOfInterest focusPointOfInterest() const override { return focus.value_or(PointOfInterest{}); }
    PointOfInterest exposurePointOfInterest() const override { return exposure.value_or(PointOfInterest{}); }
    // Locking always succeeds here, so these tests cover only the path on which the settings get
    // through.
    Expected<void> lockForConfiguration() override { return {}; }
    void unlockForConfiguration() override {}
    void setFlashMode(FlashMode m) override { flashMode_ = m; }
    void setTorchMode(TorchMode m) override { torchMode_ = m; }
    void setFocusPointOfInterest(PointOfInterest p) override { focus = p; }
    void setFocusMode(FocusMode) override {}
    void setExposurePointOfInterest(PointOfInterest p) override { exposure = p; }
    void setExposureMode(ExposureMode) override {}
    void willCaptureStill() override {}
};

// Mean absolute difference per colour channel, with alpha left out. If one pixel of a 2 × 1 image
// differs by 6 in one channel, the result is 6 / (3 × 2 × 1) = 1. It walks over the size of a, so
// b must be at least that large and a must not be empty.
double meanDifference(const Bitmap& a, const Bitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const auto p = test::pixelAt(a, x, y), q = test::pixelAt(b, x, y);
            for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
        }
    return sum / (3.0 * a.width() * a.height());
}

// Every tag exiftool reads from the file, by name (numbers as numbers).
std::map<std::string, std::string> exiftool(const std::filesystem::path& file) {
    // The options give one "Name: value" pair per line with plain numbers. The path stands in
    // single quotes, so it must not contain one itself. popen goes through the shell, whose exit
    // status 127 means that the command was not found, which the check at the end relies on.
    const std::string command = "exiftool -s -s -n '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::map<std::string, std::string> tags;
    char buffer[1024];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        // Splitting at the first ": ", with its space, keeps values such as 12:30:05 whole,
        // because their colons have no space after them. A line without that separator is skipped.
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 2);
        while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
        // A name that is printed twice keeps its last value.
        tags[line.substr(0, line.find_first_of(" :"))] = value;
    }
    // Without the tool every "not there" check would pass on nothing.
    if (!pipe || WEXITSTATUS(pclose(pipe)) == 127) ADD_FAILURE() << "exiftool could not be run";
    return tags;
}

// Owns everything a camera screen needs and at most one screen at a time. The members are read
// when open() runs, so a test that replaces location_, library_ or editorChoice_ has to do it
// before that call. The accelerometer and the scheduler are shared objects and can be driven while
// the screen is open.
class CameraScreen : public ::testing::Test {
protected:
    // Larger than the 640 × 480 preview, so a frame's size tells whether it came from the photo
    // mode. A square photo cut from it is 720 × 720.
    static constexpr int kPhotoWidth = 960, kPhotoHeight = 720;

    CameraScreen() {
        // Installed before the devices and the screen exist, because they deliver their news
        // through this queue. The destructor takes it away last for the same reason.
        MainQueue::install(&loop_);
        defaults_ = std::make_unique<UserDefaults>(dir_.path() / "config");
        app_ = std::make_unique<AppDelegate>(*defaults_, dir_.path() / "Documents");
        std::filesystem::create_directories(dir_.path() / "Documents");
        application_ = std::make_unique<Application>(DeviceProfile::parse("phone-480@1").value());
        app_->application(*application_);
        backControls_ = std::make_shared<FakeControls>();
        // As a webcam: previews raw at 640 × 480, takes photos at its larger MJPEG mode.
        auto back = PrismelCaptureDevice::testPattern(prismel::backPosition, 24, "Test back",
                                                      {{false, 640, 480}, {true, kPhotoWidth, kPhotoHeight}});
        back->setControls(backControls_);
        auto front = PrismelCaptureDevice::testPattern(prismel::frontPosition, 18, "Test front");
        frontControls_ = std::make_shared<FakeControls>();
        // The front camera has no flash, which lets the tests see the flash button go and come
        // back as the cameras are switched.
        frontControls_->flash = false;
        front->setControls(frontControls_);
        // Replaces the whole device list, back camera first. The hot-plug test relies on that
        // order, and passing nullopt in the destructor ends the override.
        PrismelCaptureDevice::overrideDevicesForTesting(std::vector<PrismelCaptureDevicePtr>{back, front});
        library_ = std::make_shared<PhotoLibrary>(dir_.path() / "Pictures");
    }
    ~CameraScreen() override {
        // The screen has to go before the members are destroyed. Its presenter locks mutex_ and
        // writes presented_, and its camera holds a pointer to keeper_; all three are declared
        // after screen_ and would otherwise be gone before it.
        screen_.reset();
        PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
        MainQueue::install(nullptr);
    }

    // Builds a new screen the way the app would and returns a reference that stays valid only
    // until the next open(). What carries over from one screen to the next is what the fixture
    // holds, above all the stored defaults.
    PhotoViewController& open(const std::string& profile = "phone-480@1") {
        // The old screen is destroyed before its successor is built, so the two never share the
        // cameras or the scheduler.
        screen_.reset();
        const auto device = DeviceProfile::parse(profile).value();
        if (device.isTablet())
            screen_ = std::make_unique<iPadPhotoViewController>(*app_, device);
        else
            screen_ = std::make_unique<PhotoViewController>(*app_, device);
        // Everything the screen depends on is set before viewDidLoad(), which starts it up with
        // these values.
        screen_->setPhotoLibrary(library_);
        screen_->setLocationService(std::make_shared<FixedLocationService>(location_));
        screen_->setAccelerometer(accelerometer_);
        screen_->setScheduler(scheduler_);
        screen_->setSessionPreset(prismel::kCaptureSessionPreset640x480);
        // The list is not cleared between openings, so a test that opens several screens sees the
        // requests of all of them.
        screen_->setRequestHandler([this](CameraRequest r) { requests_.push_back(r); });
        screen_->setStartingFilmChoice(editorChoice_);
        // The preview at the frame's own size, so presented pixels compare one to one.
        screen_->previewView()->setBounds({640, 480});
        screen_->previewView()->layoutSubviews();
        // Frames may be presented from another thread than the one running the test, so the
        // picture and its counter change together under the lock.
        screen_->previewView()->setPresenter([this](const Bitmap& b) {
            std::lock_guard lock(mutex_);
            presented_ = b;
            ++presentedCount_;
        });
        screen_->viewDidLoad();
        // Without a camera there is nothing to attach the keeper to. One that is plugged in later
        // isn't attached here either, so the hot-plug test counts presented frames instead of
        // calling nextFrame().
        if (screen_->stillCamera()) screen_->stillCamera()->setDelegate(&keeper_);
        return *screen_;
    }
    // Pumps the main loop until the condition holds or 20 seconds of real time have passed, so a
    // hang becomes a failed check. The condition is evaluated once more at the end to tell success
    // from a timeout, so it must bear being called repeatedly.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        loop_.runUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
        return done();
    }
    int presentedCount() {
        std::lock_guard lock(mutex_);
        return presentedCount_;
    }
    // A frame presented after everything asked so far, with the camera frame it came from.
    std::pair<Bitmap, Bitmap> nextFrame() {
        const int start = presentedCount();
        // One frame may already be on its way with the old settings, so the first new picture
        // proves nothing; the second one was begun after the call.
        EXPECT_TRUE(runUntil([&] { return presentedCount() >= start + 2; }));
        // Pausing stops new frames, and the empty job returns only after the work queued before it
        // has run. Without both steps a newer frame could arrive between the two reads, and the
        // pair would no longer belong together. The caller needs a screen that has a camera.
        screen_->stillCamera()->pauseCameraCapture();
        prismel::dispatchSyncOnProcessingQueue([] {});
        std::lock_guard lock(mutex_);
        auto result = std::make_pair(keeper_.last(), presented_);
        screen_->stillCamera()->resumeCameraCapture();
        return result;
    }
    // Looks in the fixture's own Pictures folder, whatever library_ points to, and returns an
    // empty list while that folder doesn't exist. The order of a directory listing is unspecified,
    // so use files[0] only once the count is known to be 1.
    std::vector<std::filesystem::path> savedFiles() const {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists(dir_.path() / "Pictures"))
            for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "Pictures"))
                files.push_back(e.path());
        return files;
    }
    // An empty string stands for no notice yet, so a test can poll for the first one or compare
    // the text directly.
    std::string lastNotice() const {
        const auto& notices = screen_->notices.notices;
        return notices.empty() ? "" : notices.back().text;
    }
    // True only if all of these are enabled. A false result therefore says that at least one is
    // locked, not that every one is. The flash, grid and camera buttons are not part of it.
    bool controlsEnabled() const {
        const auto& s = *screen_;
        return s.photoCaptureButton.enabled && s.changeRatioButton.enabled && s.changeTimerButton.enabled &&
               s.dismissButton.enabled && s.stripsEnabled && s.sliderEnabled && s.reticlesEnabled;
    }

    // Declared first and so destroyed last, after everything that may still refer to the loop.
    RunLoop loop_;
    test::TempDirectory dir_;
    // The order matters: app_ is built on *defaults_ and the screen on *app_, and members are
    // destroyed in reverse, so each goes before what it was built on.
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<AppDelegate> app_;
    std::unique_ptr<Application> application_;
    std::shared_ptr<FakeControls> backControls_, frontControls_;
    std::shared_ptr<PhotoLibrary> library_;
    // An empty value plays the part of a user who has not allowed location.
    std::optional<Location> location_ = paris();
    std::shared_ptr<FixedAccelerometer> accelerometer_ = std::make_shared<FixedAccelerometer>();
    std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>();
    std::unique_ptr<PhotoViewController> screen_;
    // The editor's film choice, which the screen opens on.
    FilmChoice editorChoice_;
    std::vector<CameraRequest> requests_;
    test::FrameKeeper keeper_;
    std::mutex mutex_;
    Bitmap presented_;
    int presentedCount_ = 0;
};

// Follows the film from the editor's choice to the live picture, then through "—" and back to a
// house film. The film is taken over but the strength is not: the editor's 8 becomes 5.
TEST_F(CameraScreen, OpensOnTheEditorsFilmAndShowsItLiveAtTheChosenStrength) {
    editorChoice_ = {"TLVN_07.jpg", "Tolvenna", 8};  // the editor's film and strength
    auto& screen = open();
    EXPECT_EQ(screen.filterTableCategory.selectedRow, 1);
    // Rows count from 0 and film numbers from 1, so TLVN_07 sits in row 6.
    EXPECT_EQ(screen.filterTableFilter.selectedRow, 6);
    EXPECT_EQ(screen.filterTableFilter.rows, 10);
    EXPECT_EQ(screen.filmChoice().strength, 5);  // the film selection's strength
    EXPECT_EQ(screen.filterSlider.value, 5);

    // Slider released at 6.6: step 7, "70%", strength 7, and the live picture follows.
    screen.sliderTouchDown();
    EXPECT_FALSE(screen.filterPercent.hidden);
    // The slider takes fractions while it is held and settles on release, where 6.6 becomes 7. The
    // percentage shows only between touch down and touch up.
    screen.sliderValueChanged(6.6);
    screen.sliderTouchUp();
    EXPECT_TRUE(screen.filterPercent.hidden);
    EXPECT_EQ(screen.filterSlider.value, 7);
    EXPECT_EQ(screen.filterPercent.text, "70%");
    EXPECT_EQ(screen.filmChoice().strength, 7);
    const auto [frame, presented] = nextFrame();
    ASSERT_EQ(presented.width(), 640);
    EXPECT_LE(test::maxChannelDifference(presented, test::cameraLook(frame, "TLVN_07.jpg", 7)), 2);
    // The counterpart of the check above: the picture must also differ from the look at strength
    // 5, or a slider without effect could pass.
    EXPECT_GT(test::maxChannelDifference(presented, test::cameraLook(frame, "TLVN_07.jpg", 5)), 2);

    // "—": the plain chain (the exposure correction alone), the slider hidden.
    screen.didSelectRowAtIndexPath(screen.filterTableCategory, 0);
    EXPECT_EQ(screen.filmChoice().film, "LKUP.png");
    EXPECT_EQ(screen.filterSlider.alpha, 0);
    // typeid of the dereferenced filter gives its exact dynamic type, so a chain wrapped in
    // another filter class would not match.
    EXPECT_EQ(typeid(*screen.filter()), typeid(prismel::PrismelExposureFilter));

    // A house film: strength 5, the favourite button shown and marked for a stored favourite.
    defaults_->setStringArray({"TLVN_03.jpg"}, kFavoriteKey);
    screen.didSelectRowAtIndexPath(screen.filterTableCategory, 1);
    // The favourites were stored before this selection, and the button takes its state from them
    // when the film is picked.
    screen.didSelectRowAtIndexPath(screen.filterTableFilter, 2);
    EXPECT_EQ(screen.filmChoice().film, "TLVN_03.jpg");
    EXPECT_EQ(screen.filterSlider.alpha, 1);
    EXPECT_FALSE(screen.buttonFavorite.hidden);
    EXPECT_TRUE(screen.buttonFavorite.selected);

    screen.dismissSelf();
    // Comparing the whole list also shows that nothing else was requested during the session.
    EXPECT_EQ(requests_, std::vector<CameraRequest>{CameraRequest::Dismiss});
}

// One way of holding the camera and releasing the shutter, with the result expected in the file;
// what names the case in a failure message.
struct CaptureCase {
    const char* what;
    Acceleration held;
    // The EXIF value tells a viewer how to turn the stored pixels: 1 not at all, 3 by half a turn,
    // 6 by 90° clockwise and 8 by 90° anticlockwise.
    int exifOrientation;
    bool locationAllowed;
    int grid;  // 1: 4:3, 3: square
    CameraKey shutter;
};

// Takes a photo per case on a new screen and checks the saved file from outside, with the pixels
// decoded again and the tags read by exiftool.
TEST_F(CameraScreen, TheShutterSavesTheFilmedPhotoWithOrientationMetadataAndLocation) {
    const CaptureCase cases[] = {
        {"upright, located, 4:3, space bar", {0, -1, 0}, 1, true, 1, CameraKey::Space},
        {"right edge down, no location, square, volume up", {1, 0, 0}, 6, false, 3, CameraKey::VolumeUp},
        {"left edge down", {-1, 0, 0}, 8, true, 1, CameraKey::VolumeDown},
        {"upside down", {0, 1, 0}, 3, true, 1, CameraKey::Space},
    };
    editorChoice_.film = ("TLVN_03.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's photo, so that the count of one below speaks for this shot
        // alone.
        for (const auto& f : savedFiles()) std::filesystem::remove(f);
        location_ = c.locationAllowed ? std::optional(paris()) : std::nullopt;
        defaults_->setInteger(c.grid, kGridKey);
        accelerometer_->set(c.held);
        auto& screen = open();
        scheduler_->advance(std::chrono::milliseconds(300));  // one orientation sample
        // The fix arrives through the main loop, and a shot taken before it would carry no
        // position. Where location is refused the condition holds at once, as nothing will come.
        EXPECT_TRUE(runUntil([&] { return !screen.gpsdata().empty() || !c.locationAllowed; }));

        EXPECT_TRUE(screen.keyPressed(c.shutter));
        // The capture starts asynchronously, so its beginning is awaited before its end. Waiting
        // only for the end could succeed at once, before the shot had begun.
        ASSERT_TRUE(runUntil([&] { return screen.isCapturing(); }));
        EXPECT_FALSE(controlsEnabled());
        ASSERT_TRUE(runUntil([&] { return !screen.isCapturing(); }));
        EXPECT_TRUE(controlsEnabled());
        ASSERT_EQ(screen.savedAssetURLs().size(), 1u) << lastNotice();
        const auto files = savedFiles();
        ASSERT_EQ(files.size(), 1u);

        // The pixels are the chain's output on the captured frame, at the camera's photo mode
        // (larger than the preview's 640 × 480).
        auto saved = decodeImageFile(files[0]);
        ASSERT_TRUE(saved.ok());
        const bool square = c.grid == 3;
        // The keeper also sees preview frames, so the photo's frame is picked by its size.
        const Bitmap photo = keeper_.lastOfSize(kPhotoWidth, kPhotoHeight);
        ASSERT_FALSE(photo.empty()) << "no frame at the photo mode went through the chain";
        const Bitmap expected = test::cameraLook(photo, "TLVN_03.jpg", 5, square);
        ASSERT_EQ(saved->bitmap().width(), square ? kPhotoHeight : kPhotoWidth);
        ASSERT_EQ(saved->bitmap().height(), kPhotoHeight);
        // Encoded once, at the camera's quality 0.8: the same as encoding the expected pixels so.
        const auto reference = decodeImage(encodeJPEG(Image(expected), JPEGOptions{80}).value()).value();
        // Both sides have been through one JPEG encoding, so its loss cancels out and the limit
        // can be as tight as half a level on average.
        EXPECT_LT(meanDifference(saved->bitmap().toRGBA(), reference.bitmap().toRGBA()), 0.5);
        // The square photo is a crop of the frame, so its pixels don't line up with the full frame
        // and this comparison would mean nothing there.
        if (!square) {
            EXPECT_GT(meanDifference(saved->bitmap().toRGBA(), photo), 5);  // the film is in it
        }

        auto tags = exiftool(files[0]);
        // Looking up a tag that isn't in the map yields an empty string, so an absent tag fails
        // these comparisons too.
        EXPECT_EQ(tags["Orientation"], std::to_string(c.exifOrientation));
        EXPECT_EQ(tags["Model"], "Test back");
        EXPECT_EQ(tags["ExifImageWidth"], std::to_string(square ? kPhotoHeight : kPhotoWidth));
        EXPECT_FALSE(tags["DateTimeOriginal"].empty());
        if (c.locationAllowed) {
            EXPECT_NEAR(std::stod(tags["GPSLatitude"]), 48.8566, 1e-4);
            EXPECT_NEAR(std::stod(tags["GPSLongitude"]), 2.3522, 1e-4);
            EXPECT_FALSE(tags["GPSDateStamp"].empty());
        } else {
            // count() only looks; reading through [] would create the entry.
            EXPECT_FALSE(tags.count("GPSLatitude"));
        }
    }
}

// Steps through a whole countdown with the manual scheduler, so that the moment of the shot is
// exact, and then through the remaining timer states. Each press of the button moves on from off
// to 3 s, 10 s and off again.
TEST_F(CameraScreen, TheSelfTimerCountsDownBeforeTheShot) {
    auto& screen = open();
    screen.changeTimer();
    EXPECT_EQ(screen.changeTimerButton.title, "3 s");
    EXPECT_EQ(screen.timerTime(), 3);
    screen.takePhoto();
    // takePhoto() doesn't show the number at once, so the countdown is awaited before the
    // scheduler is moved.
    ASSERT_TRUE(runUntil([&] { return !screen.filterPercent.hidden; }));
    std::vector<std::string> shown;
    screen.keyPressed(CameraKey::VolumeUp);  // a second press during the countdown starts nothing
    // Lets anything the second press may have queued run now, so that a second countdown would
    // show in the checks that follow.
    loop_.runPending();
    for (int step = 0; step < 3; ++step) {
        EXPECT_FALSE(controlsEnabled());
        EXPECT_FALSE(screen.isCapturing());
        EXPECT_TRUE(savedFiles().empty());
        // Read before each advance, so the list holds what was visible during each second: 3, then
        // 2, then 1. The third advance ends the countdown and releases the shot.
        shown.push_back(screen.filterPercent.text);
        scheduler_->advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_TRUE(screen.filterPercent.hidden);
    ASSERT_TRUE(runUntil([&] { return screen.savedAssetURLs().size() == 1; }));
    loop_.runPending();
    EXPECT_EQ(scheduler_->pending(), 1u);  // only the orientation sampler: no second countdown
    EXPECT_FALSE(screen.isCapturing());
    EXPECT_TRUE(controlsEnabled());

    // The timer's other states: 10 s, then off again.
    screen.changeTimer();
    EXPECT_EQ(screen.timerTime(), 10);
    screen.takePhoto();
    ASSERT_TRUE(runUntil([&] { return !screen.filterPercent.hidden; }));
    EXPECT_EQ(screen.filterPercent.text, "10");
    // A single advance covers the whole countdown, so the numbers in between are not looked at.
    scheduler_->advance(std::chrono::seconds(10));
    ASSERT_TRUE(runUntil([&] { return screen.savedAssetURLs().size() == 2; }));
    screen.changeTimer();
    EXPECT_EQ(screen.timerTime(), 0);
    EXPECT_EQ(screen.changeTimerButton.alpha, 0.5);
}

// A regular file stands where the library's folder should be, so nothing can be written beneath
// it. The library is replaced before open(), which hands it to the screen.
TEST_F(CameraScreen, AnUnwritableLibraryAsksForPermissionAndSavesNothing) {
    std::ofstream(dir_.path() / "NotAFolder") << "x";
    library_ = std::make_shared<PhotoLibrary>(dir_.path() / "NotAFolder");
    auto& screen = open();
    screen.takePhoto();
    ASSERT_TRUE(runUntil([&] { return screen.presentedAlert.has_value(); }));
    EXPECT_EQ(screen.presentedAlert->tag, 5);
    EXPECT_EQ(screen.presentedAlert->message,
              "To use photos\nSettings > Privacy > Photos\n > Ardeno Tolvenna App [On]");
    // Pressing the button is what leads to the settings request. After it the screen must be idle
    // again, with no capture left hanging.
    EXPECT_TRUE(screen.presentedAlert->press("OK"));
    EXPECT_EQ(requests_, std::vector<CameraRequest>{CameraRequest::OpenSettingsPage});
    EXPECT_FALSE(screen.isCapturing());
    EXPECT_TRUE(screen.savedAssetURLs().empty());
}

TEST_F(CameraScreen, GridRatioAndCameraChoiceAreStoredAndRestored) {
    // The stored number holds the ratio and the grid together: 1 is 4:3, 2 is 4:3 with the grid, 3
    // is square and 4 is square with the grid. The steps below walk 4, 3, 1, 2, changing one of
    // the two choices at a time.
    defaults_->setInteger(4, kGridKey);
    auto& screen = open();
    EXPECT_EQ(screen.changeRatioButton.title, "1:1");
    EXPECT_FALSE(screen.gridButtonSquare.hidden);
    EXPECT_TRUE(screen.gridButton.hidden);
    EXPECT_EQ(defaults_->integerForKey(kGridKey), 4);
    EXPECT_EQ(defaults_->boolForKey(kFrontCameraKey), false);  // written at first opening

    screen.changeGrid();  // grid off
    EXPECT_EQ(defaults_->integerForKey(kGridKey), 3);
    screen.changeRatio();  // 4:3
    EXPECT_EQ(defaults_->integerForKey(kGridKey), 1);
    screen.changeGrid();  // grid on, 4:3
    // Each ratio has its own grid overlay, and only the one that fits the current ratio may show.
    EXPECT_FALSE(screen.gridButton.hidden);
    EXPECT_TRUE(screen.gridButtonSquare.hidden);
    EXPECT_EQ(defaults_->integerForKey(kGridKey), 2);

    EXPECT_FALSE(screen.changeFlashButton.hidden);  // the back camera has a flash
    screen.changeCamera();
    EXPECT_EQ(screen.stillCamera()->cameraPosition(), prismel::frontPosition);
    EXPECT_EQ(defaults_->boolForKey(kFrontCameraKey), true);
    EXPECT_TRUE(screen.changeFlashButton.hidden);

    // Reopened: front camera, 4:3 with the grid.
    auto& again = open();
    // open() has destroyed the first screen, so the camera and the grid can only have come from
    // the stored defaults. The reference screen must not be used from here on.
    EXPECT_EQ(again.stillCamera()->cameraPosition(), prismel::frontPosition);
    EXPECT_TRUE(again.changeFlashButton.hidden);
    EXPECT_EQ(again.changeRatioButton.title, "4:3");
    EXPECT_EQ(again.changeGridButton.alpha, 1);
    EXPECT_GT(nextFrame().second.width(), 0);  // frames flow from the front camera
    again.changeCamera();
    EXPECT_EQ(defaults_->boolForKey(kFrontCameraKey), false);
    EXPECT_FALSE(again.changeFlashButton.hidden);
}

// Runs the same cycle on a phone and a tablet, which differ in how the button looks when the flash
// is off: half transparent on the phone, opaque on the tablet.
TEST_F(CameraScreen, FlashCyclesThroughTorchOnAutoAndOff) {
    for (const char* profile : {"phone-480@1", "tablet@1"}) {
        SCOPED_TRACE(profile);
        // Starting from On makes the reset visible; had the flash been off already, the check
        // after opening would prove nothing.
        backControls_->flashMode_ = FlashMode::On;  // set off when the screen opens
        auto& screen = open(profile);
        EXPECT_EQ(backControls_->flashMode_, FlashMode::Off);
        const double off = std::string(profile) == "tablet@1" ? 1.0 : 0.5;
        EXPECT_EQ(screen.changeFlashButton.alpha, off);
        struct Step {
            const char* title;
            double alpha;
            FlashMode flash;
            TorchMode torch;
        };
        const Step steps[] = {{"Torch", 1, FlashMode::Off, TorchMode::On},
                              {"On", 1, FlashMode::On, TorchMode::Off},
                              {"Auto", 1, FlashMode::Auto, TorchMode::Off},
                              {"Off", off, FlashMode::Off, TorchMode::Off}};
        // Four presses lead back to off. The flash and the torch are never on together, so each
        // step has to clear the setting of the one before.
        for (const auto& s : steps) {
            screen.changeFlash();
            EXPECT_EQ(screen.changeFlashButton.title, s.title);
            EXPECT_EQ(screen.changeFlashButton.alpha, s.alpha);
            EXPECT_EQ(backControls_->flashMode_, s.flash);
            EXPECT_EQ(backControls_->torchMode_, s.torch);
        }
    }
    // A camera without a flash gets no flash button.
    backControls_->flash = false;
    // The flag is cleared before this opening because the screen decides then whether to show the
    // button.
    EXPECT_TRUE(open().changeFlashButton.hidden);
}

// Touches are given as identifier, x and y in preview coordinates, while camera points run from 0
// to 1 along the sensor's axes. For the back camera a touch at x, y becomes (y / height, 1 - x /
// width), so the corner 0, 0 gives (0, 1).
TEST_F(CameraScreen, ATapSetsTheFocusAndExposurePointsOfThatCamera) {
    auto& screen = open();
    const auto size = screen.previewView()->bounds();
    screen.touchesBegan({{1, 0, 0}});
    EXPECT_EQ(backControls_->exposure, (PointOfInterest{0, 1}));
    EXPECT_EQ(backControls_->focus, (PointOfInterest{0, 1}));
    // A single tap sets both points but shows only the focus reticle.
    EXPECT_FALSE(screen.focusButton.hidden);
    EXPECT_TRUE(screen.exposureButton.hidden);

    // Dragging the focus reticle moves the point with it (and exposure too while its reticle hides).
    screen.touchesBegan({{2, 0, 0}});
    // The second touch lands where the first one put the reticle, so it takes hold of it and
    // doesn't count as a new tap.
    EXPECT_TRUE(screen.focusDragging());
    screen.touchesMoved({{2, 20, 10}});
    // With the 640 × 480 bounds from open(), the move to 20, 10 gives (10 / 480, 1 - 20 / 640),
    // about (0.021, 0.969).
    EXPECT_EQ(backControls_->focus, (PointOfInterest{10 / size.height, 1 - 20 / size.width}));
    EXPECT_EQ(backControls_->exposure, backControls_->focus);

    // Two fingers: the second sets the exposure point apart.
    screen.touchesBegan({{2, 100, 100}, {3, size.width, size.height}});
    EXPECT_FALSE(screen.exposureButton.hidden);
    // The third touch is at the far corner, which maps to (height / height, 1 - width / width) =
    // (1, 0).
    EXPECT_EQ(backControls_->exposure, (PointOfInterest{1, 0}));

    screen.changeCamera();
    screen.touchesBegan({{4, 0, 0}});
    // On the front camera the same corner gives (0, 0), not (0, 1), and the point reaches that
    // camera's own controls.
    EXPECT_EQ(frontControls_->exposure, (PointOfInterest{0, 0}));
}

// Covers the buttons around the film strips: hiding them, picking a film at random and marking
// favourites.
TEST_F(CameraScreen, StripButtonsHideShowMarkAndPickFilms) {
    auto& screen = open();  // no film: the slider stays hidden
    screen.toggleFilterList();
    EXPECT_EQ(screen.filterTableCategory.alpha, 0);
    EXPECT_EQ(screen.filterTableFilter.alpha, 0);
    EXPECT_TRUE(screen.buttonRandom.hidden);
    screen.toggleFilterList();
    EXPECT_EQ(screen.filterTableCategory.alpha, 1);
    EXPECT_FALSE(screen.buttonRandom.hidden);
    // Bringing the strips back must not bring the slider with them, since no film is chosen for it
    // to act on.
    EXPECT_EQ(screen.filterSlider.alpha, 0);

    screen.randomFilter();
    const std::string film = screen.filmChoice().film;
    EXPECT_TRUE(film.starts_with("TLVN_")) << film;
    // The film is random, so the expected row is worked out from its name: for TLVN_07.jpg the two
    // characters from position 5 are 07, which gives row 6.
    EXPECT_EQ(screen.filterTableFilter.selectedRow, std::stoi(film.substr(5, 2)) - 1);
    EXPECT_EQ(screen.filmChoice().strength, 5);
    EXPECT_EQ(screen.filterSlider.alpha, 1);

    // The house films start as favourites: the button shows it, and each press flips it and the store.
    const bool was = isFavorite(*defaults_, film);
    // Compared with the stored state rather than with a fixed value, so that the checks hold for
    // whichever film came up.
    EXPECT_EQ(screen.buttonFavorite.selected, was);
    screen.markFavorite();
    EXPECT_EQ(screen.buttonFavorite.selected, !was);
    EXPECT_EQ(isFavorite(*defaults_, film), !was);
    screen.markFavorite();
    EXPECT_EQ(isFavorite(*defaults_, film), was);
}

// Tilts the device to each side in turn and expects the button to be turned against it at the next
// orientation sample.
TEST_F(CameraScreen, TheCaptureButtonTurnsWithTheDevice) {
    auto& screen = open();
    // A reading of 0.6 along an axis already counts as that hold, so the device need not be
    // exactly on its edge.
    const std::pair<Acceleration, double> cases[] = {{{0, -1, 0}, 0},
                                                     {{0.6, 0, 0}, -std::numbers::pi / 2},
                                                     {{-0.6, 0, 0}, std::numbers::pi / 2},
                                                     {{0, 0.6, 0}, std::numbers::pi}};
    for (const auto& [held, angle] : cases) {
        accelerometer_->set(held);
        // The sampler runs on the manual scheduler, so a new reading has no effect until time has
        // been moved on.
        scheduler_->advance(std::chrono::milliseconds(300));
        EXPECT_EQ(screen.photoCaptureButtonAngle, angle);
    }
    // The sensor proxy's edge names read as those same holds.
    EXPECT_EQ(deviceOrientationForAcceleration(accelerationForSensorProxyOrientation("normal")), 1);
    // Each edge name is turned into an acceleration and read back as an orientation number from 1
    // to 4, which checks the two functions as a pair.
    EXPECT_EQ(deviceOrientationForAcceleration(accelerationForSensorProxyOrientation("bottom-up")), 2);
    EXPECT_EQ(deviceOrientationForAcceleration(accelerationForSensorProxyOrientation("right-up")), 3);
    EXPECT_EQ(deviceOrientationForAcceleration(accelerationForSensorProxyOrientation("left-up")), 4);
    screen.dismissSelf();
    EXPECT_EQ(scheduler_->pending(), 0u);  // the sampler stopped
}

// Plays an unplugged device by posting an error on the pipeline in the name of the camera source,
// the way GStreamer itself reports a failing element.
TEST_F(CameraScreen, ACameraThatDisappearsEndsThePreviewWithANotice) {
    auto& screen = open();
    // The picture has to be flowing first, or there would be no preview for the error to end.
    ASSERT_GT(nextFrame().second.width(), 0);
    GstElement* source =
        gst_bin_get_by_name(GST_BIN(screen.stillCamera()->captureSession()), "camera-source");
    ASSERT_TRUE(source);
    GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Device unplugged");
    // Posting hands the message over to GStreamer, while the error is copied into the message and
    // the lookup by name returned a reference. Those last two remain ours and are released below.
    gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, nullptr));
    g_error_free(error);
    gst_object_unref(source);
    // The error reaches the screen through the main loop, so the notice has to be awaited.
    ASSERT_TRUE(runUntil([&] { return !lastNotice().empty(); }));
    EXPECT_EQ(lastNotice(), "The camera stopped: Device unplugged");
    EXPECT_FALSE(screen.photoCaptureButton.enabled);
    EXPECT_FALSE(screen.stillCamera()->isRunning());
}

// Takes one screen through a series of camera lists and checks that it follows each change. The
// steps build on one another: the camera in use and the notices so far are the starting point of
// the next step, so their order can't be changed freely.
TEST_F(CameraScreen, CamerasPluggedInAndOutReachTheScreenOnItsQueue) {
    // Keeps the fixture's two devices, so that the same objects can be taken out of the list and
    // put back later.
    const auto all = PrismelCaptureDevice::devices();
    const auto back = all[0], front = all[1];
    auto plug = [](std::vector<PrismelCaptureDevicePtr> cameras) {
        PrismelCaptureDevice::overrideDevicesForTesting(std::move(cameras));
    };
    // Two new pictures are asked for, as the first may still stem from before the change. Unlike
    // nextFrame() this needs no keeper on the camera.
    auto framesFlow = [&] {
        const int start = presentedCount();
        return runUntil([&] { return presentedCount() >= start + 2; });
    };

    // None at first; the back camera plugged in opens, the screen can shoot.
    plug({});
    auto& screen = open();
    EXPECT_FALSE(screen.stillCamera());
    EXPECT_FALSE(screen.photoCaptureButton.enabled);
    int changes = 0;
    screen.changes.addObserver([&] { ++changes; });
    plug({back});
    EXPECT_FALSE(screen.stillCamera());  // the news comes on the main queue, not on the caller
    ASSERT_TRUE(runUntil([&] { return screen.stillCamera() != nullptr; }));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(lastNotice(), "Camera: Test back");
    EXPECT_TRUE(screen.photoCaptureButton.enabled);
    EXPECT_TRUE(framesFlow());
    EXPECT_TRUE(screen.changeCameraButton.hidden);  // nothing to switch to

    // A front camera comes and goes: the switch with it; the back camera streams on.
    plug({back, front});
    ASSERT_TRUE(runUntil([&] { return !screen.changeCameraButton.hidden; }));
    plug({back});
    ASSERT_TRUE(runUntil([&] { return screen.changeCameraButton.hidden; }));
    EXPECT_TRUE(screen.stillCamera()->isRunning());

    // The camera in use unplugged while streaming: the preview ends with a notice, the shutter goes.
    plug({});
    ASSERT_TRUE(runUntil([&] { return lastNotice() == "The camera was unplugged"; }));
    // The camera object stays after the unplugging, only stopped, so a null check alone doesn't
    // tell whether there is a picture.
    EXPECT_FALSE(screen.stillCamera()->isRunning());
    EXPECT_FALSE(screen.photoCaptureButton.enabled);
    screen.changeRatio();  // the screen works on without a camera
    // Changing the ratio refreshes the controls, and that must not switch the shutter on again
    // while no camera is there.
    EXPECT_FALSE(screen.photoCaptureButton.enabled);

    // Plugged in again: the picture is back. Unplugged while another is there: that one takes over.
    plug({back, front});
    ASSERT_TRUE(runUntil([&] { return screen.photoCaptureButton.enabled; }));
    EXPECT_TRUE(framesFlow());
    plug({front});
    ASSERT_TRUE(runUntil([&] { return lastNotice() == "Camera: Test front"; }));
    EXPECT_EQ(screen.stillCamera()->cameraPosition(), prismel::frontPosition);
    EXPECT_TRUE(screen.photoCaptureButton.enabled);
    EXPECT_TRUE(framesFlow());
    // A reference to the live list, so the search further down also sees the notices that are
    // added after this point.
    const auto& notices = screen.notices.notices;
    // Two: once when the list became empty and once when the back camera went while the front one
    // was there. Opening without any camera did not count as an unplugging.
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                            [](const Notice& n) { return n.text == "The camera was unplugged"; }),
              2);

    // Unplugged during the self-timer: the shot fails with a notice, then the camera left takes over.
    plug({back, front});
    // Lets the screen take in the returned back camera before the countdown begins; the front
    // camera stays in use.
    loop_.runPending();
    screen.changeTimer();
    screen.takePhoto();
    ASSERT_TRUE(runUntil([&] { return !screen.filterPercent.hidden; }));
    plug({back});
    ASSERT_TRUE(runUntil([&] { return lastNotice() == "The camera was unplugged"; }));
    // The notice comes at once, but the change of camera waits until the countdown is over.
    EXPECT_EQ(screen.stillCamera()->cameraPosition(), prismel::frontPosition);  // not during the countdown
    scheduler_->advance(std::chrono::seconds(3));
    ASSERT_TRUE(runUntil([&] { return screen.stillCamera()->cameraPosition() == prismel::backPosition; }));
    EXPECT_TRUE(screen.photoCaptureButton.enabled);
    // Searched in the whole list, because the notice about the new camera may already have
    // followed it.
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [](const Notice& n) {
        return n.text.starts_with("The photo could not be taken");
    }));
    EXPECT_TRUE(framesFlow());

    // Closed: the list may change on, the screen no longer follows it.
    screen.dismissSelf();
    plug({back, front});
    loop_.runPending();
    // Two cameras are in the list now, which would show the button on an open screen. It stays
    // hidden because the dismissed screen no longer listens.
    EXPECT_TRUE(screen.changeCameraButton.hidden);
}

// Looks at an absent camera from both sides: the editor closes the gap its camera button leaves,
// and the camera screen still opens.
TEST_F(CameraScreen, WithoutACameraTheEditorHidesItsCameraButton) {
    PrismelCaptureDevice::overrideDevicesForTesting(std::vector<PrismelCaptureDevicePtr>{});
    EXPECT_FALSE(PhotoViewController::isCameraAvailable());
    ViewController editor(*app_, DeviceProfile::parse("phone-480@1").value());
    // Taken as copies while the camera button is still there, to compare with after it has gone
    // and come back.
    const Rect openBesideCamera = editor.buttonOpen.frame, renderBesideCamera = editor.buttonRender.frame;
    editor.setCameraAvailable(PhotoViewController::isCameraAvailable());
    EXPECT_TRUE(editor.buttonCamera.hidden);
    EXPECT_EQ(editor.buttonOpen.frame.width, 44);
    // Render starts at 44, the width of the open button, and reaches to 44 + 164 = 208.
    EXPECT_EQ(editor.buttonRender.frame.x, 44);
    EXPECT_EQ(editor.buttonRender.frame.width, 164);
    // A camera plugged in later: the buttons stand where they stood beside it.
    editor.setCameraAvailable(true);
    EXPECT_FALSE(editor.buttonCamera.hidden);
    EXPECT_EQ(editor.buttonOpen.frame, openBesideCamera);
    EXPECT_EQ(editor.buttonRender.frame, renderBesideCamera);
    editor.setCameraAvailable(false);

    // Opened anyway (a camera unplugged meanwhile): a notice and no shutter, not a crash.
    auto& screen = open();
    EXPECT_FALSE(screen.stillCamera());
    EXPECT_FALSE(screen.photoCaptureButton.enabled);
    EXPECT_EQ(lastNotice(), "No camera was found");
}

}  // namespace
}  // namespace ardeno

namespace ardeno {
namespace {

// Looks imported in the editor are on the camera too: after "—" and "Tolvenna" while there are any,
// named cells, and the live picture through the look as it is (no chain exposure).
TEST_F(CameraScreen, ImportedLooksHaveACategoryOfTheirOwn) {
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    // XDG_DATA_HOME is the base folder for a user's data. It points into the temporary directory
    // before anything is imported, so that the import stays apart from the looks of whoever runs
    // the test.
    const auto negative = dir_.path() / "Negative.cube";
    std::ofstream(negative) << cubeText(
        [](const LookColour& c) {
            // Inverting a colour is linear, so interpolating between the table's entries gives the
            // same result as the formula. That lets the test work out the expected picture without
            // the look's file.
            return LookColour{1 - c[0], 1 - c[1], 1 - c[2]};
        },
        5, "Negative");
    // The import turns Negative.cube into a film named Negative.look.png, the name by which it is
    // chosen from here on.
    ASSERT_TRUE(importLookFiles({negative}));
    // Opened on the editor's imported look, the camera shows it chosen in its category.
    editorChoice_.film = ("Negative.look.png");
    auto& screen = open();
    ASSERT_EQ(screen.numberOfRowsInSection(screen.filterTableCategory), 3);
    EXPECT_EQ(screen.categoryCellForRow(2).textLabel.text, "Imported");
    EXPECT_EQ(screen.filterTableCategory.selectedRow, 2);
    EXPECT_EQ(screen.filterTableFilter.selectedRow, 0);
    // Leaves the category and returns, so the rows below come from a selection by hand and not
    // from the opening.
    screen.didSelectRowAtIndexPath(screen.filterTableCategory, 0);
    screen.didSelectRowAtIndexPath(screen.filterTableCategory, 2);
    ASSERT_EQ(screen.filterTableFilter.rows, 1);
    EXPECT_EQ(screen.filterCellForRow(0).filterNumberLabel.text, "Negative");
    screen.didSelectRowAtIndexPath(screen.filterTableFilter, 0);
    EXPECT_EQ(screen.filmChoice().film, "Negative.look.png");
    screen.sliderTouchDown();
    // At full strength the picture is the look alone; at the usual 5 it would be mixed with the
    // camera frame and not be a plain negative.
    screen.sliderValueChanged(10);
    screen.sliderTouchUp();
    const auto [frame, presented] = nextFrame();
    Bitmap want = Bitmap::rgba(frame.width(), frame.height());
    const Bitmap in = frame.toRGBA();
    // Every fourth byte is alpha and stays at 255, while the colours are inverted, so 200 becomes
    // 55.
    for (std::size_t i = 0; i < in.byteCount(); ++i)
        want.mutableData()[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(255 - in.data()[i]);
    EXPECT_LE(meanDifference(presented, want), 2.0);
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace ardeno
