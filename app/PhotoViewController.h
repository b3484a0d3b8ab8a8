// The camera screen: the live picture through the chosen film, the film strips, the strength
// slider and its big label, the shutter (button, volume keys, space bar, self-timer), the saved
// photo with its capture metadata, orientation and location, and the controls that cycle flash,
// timer, grid, aspect ratio and camera, with "Grid" and "FrontCamera" kept across restarts. The
// tablet screen (iPadPhotoViewController) is this controller on a tablet profile.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Linux/PrismelStillCamera.h"
#include "Linux/PrismelView.h"
#include "app/AppDelegate.h"
#include "app/DeviceProfile.h"
#include "app/FilmPicker.h"
#include "app/ViewController.h"
#include "app/Widgets.h"
#include "platform/DeviceOrientation.h"
#include "platform/Location.h"
#include "platform/PhotoLibrary.h"
#include "platform/Scheduler.h"

namespace ardeno {

// A finger on the preview, in the preview's points.
struct Touch {
    std::uint64_t identity = 0;
    double x = 0, y = 0;
};

// Keys that take a photo while the camera screen has focus.
enum class CameraKey { VolumeUp, VolumeDown, Space, Other };

// What the screen tells its front end, besides its models.
enum class CameraRequest { Dismiss, OpenSettingsPage };

class PhotoViewController : public LocationManagerDelegate {
protected:
    // The camera's own film choice and strips; first, as the widget models below are its own.
    FilmPicker filmPicker_;

public:
    PhotoViewController(AppDelegate& app, DeviceProfile device);
    ~PhotoViewController() override;
    PhotoViewController(const PhotoViewController&) = delete;
    PhotoViewController& operator=(const PhotoViewController&) = delete;

    // Whether any camera (or a stand-in chosen by ARDENO_CAMERA) is there to open.
    static bool isCameraAvailable();

    // Services; set before viewDidLoad (defaults: the library folder, the location service, the
    // accelerometer and real-time timers of this machine).
    void setPhotoLibrary(std::shared_ptr<PhotoLibrary> library) { photoLibrary_ = std::move(library); }
    void setLocationService(std::shared_ptr<LocationService> service) {
        locationManager_ = std::move(service);
    }
    void setAccelerometer(std::shared_ptr<Accelerometer> accelerometer) {
        motionManager_ = std::move(accelerometer);
    }
    void setScheduler(std::shared_ptr<Scheduler> scheduler) { scheduler_ = std::move(scheduler); }
    void setRequestHandler(std::function<void(CameraRequest)> handler) {
        requestHandler_ = std::move(handler);
    }
    // The film the screen opens on (the editor's, when it opens the camera); from then on the
    // camera's choice is its own and the editor's is left alone. Set before viewDidLoad.
    void setStartingFilmChoice(FilmChoice choice) { startingChoice_ = std::move(choice); }
    FilmPicker& filmPicker() { return filmPicker_; }
    const FilmChoice& filmChoice() const { return filmPicker_.choice(); }
    // The camera's frame size asked for (tests and the benchmark ask for smaller or larger ones).
    void setSessionPreset(std::string preset) { sessionPreset_ = std::move(preset); }

    // Opening and closing.
    virtual void viewDidLoad();
    // The device list changed (a camera plugged in or out; the screen watches it while open): the
    // camera switch shows only with a back and a front camera, and a screen whose camera is gone
    // or was never there opens one that is.
    void camerasChanged();
    void dismissSelf();
    void viewDidDisappear();

    // The live chain.
    void updatePreview();
    void changeRatio();

    // Strips (rows are 0-based): the category strip shows "—" and "Tolvenna", the film strip the
    // ten house films for "Tolvenna"; "Imported" follows while the user has imported looks.
    int numberOfRowsInSection(const Strip& strip) const;
    std::string filmNameForRow(int row) const;
    std::string filmLabelForRow(int row) const;
    const std::vector<ImportedLook>& importedLooks() const { return filmPicker_.importedLooks(); }
    void didSelectRowAtIndexPath(Strip& strip, int row);
    FilterCell& filterCellForRow(int row);
    CategoryCell& categoryCellForRow(int row);

    // The strength slider's events, each running its bound handlers in order.
    void sliderTouchDown();
    void sliderValueChanged(double value);
    void sliderTouchUp();
    // One whole step of the slider (a key, the wheel): the strength set and drawn once, the big
    // label left as it is. Returns whether it changed.
    bool stepStrength(int tenths);
    void filterPercentLabel();
    void filterPercentLabelHide();
    void filterMixVC();
    void filterMixSlider();

    // The shutter.
    void takePhoto();
    void takePhotoAction();
    void takePhotoNow();
    void countTimerStart();
    // A key press while the screen has focus; true when it was taken as a shutter press.
    bool keyPressed(CameraKey key);
    static int getTranslatedOrientation(int code);
    void locationManager(LocationService& manager, const Location& newLocation,
                         const std::optional<Location>& oldLocation) override;
    void alertView(const Alert& alert, int buttonIndex);

    // Controls.
    void changeFlash();
    void changeTimer();
    void changeGrid();
    void changeRatioGrid();
    void changeCamera();
    void loadCameraSetting();
    void saveCameraSetting();
    void touchesBegan(const std::vector<Touch>& touches);
    void touchesMoved(const std::vector<Touch>& touches);
    void rotatePhotoButton();
    // The strips, the slider and the favourite put away over the picture or brought back (told
    // by the film picker's onControlsChanged).
    void toggleFilterList();
    void markFavorite();
    void randomFilter();
    int getRandomNumberBetween(int low, int high) const;

    // Widgets, for the front end and tests.
    Button changeFlashButton, changeTimerButton, changeGridButton, changeCameraButton, changeRatioButton,
        photoCaptureButton, dismissButton, filterListButton;
    Button& buttonFavorite = filmPicker_.favorite;
    Button& buttonRandom = filmPicker_.random;
    ViewModel gridButton, gridButtonSquare, focusButton, exposureButton;
    Label& filterPercent = filmPicker_.percent;
    Slider& filterSlider = filmPicker_.slider;
    Strip& filterTableCategory = filmPicker_.categories;
    Strip& filterTableFilter = filmPicker_.films;
    std::optional<Alert> presentedAlert;
    // Whether the strips, the slider and the reticles take input (off during a countdown or capture).
    bool stripsEnabled = true, sliderEnabled = true, reticlesEnabled = true;
    // The capture button's turn, radians, following the device.
    double photoCaptureButtonAngle = 0;
    // What the user should read (the camera went away, a photo was saved or could not be), and
    // the screen's change notification for what changes besides the operations a view calls: the
    // countdown, a finished capture, the camera's end, cameras coming and going. Main thread only.
    NoticeBoard notices;
    Observable changes;

    // The grid overlays' images for this screen (4:3, 1:1).
    std::pair<std::string, std::string> gridImageNames() const;

    // State.
    bool hasFlashButton() const { return hasFlashButton_; }
    int timerTime() const { return timerTime_; }
    const Acceleration& acceleration() const { return acceleration_; }
    const PropertyDictionary& gpsdata() const { return gpsdata_; }
    const std::string& filterPreviewName() const { return filmPicker_.choice().film; }
    const std::string& filterCategoryName() const { return filmPicker_.shownCategory(); }
    bool focusDragging() const { return focusDragging_; }
    bool exposureDragging() const { return exposureDragging_; }
    bool isCapturing() const { return capturing_; }
    const std::vector<std::string>& savedAssetURLs() const { return savedAssetURLs_; }
    const std::shared_ptr<prismel::PrismelStillCamera>& stillCamera() const { return stillCamera_; }
    const std::shared_ptr<prismel::PrismelOutput>& filter() const { return filter_; }
    const std::shared_ptr<prismel::PrismelView>& previewView() const { return previewView_; }
    prismel::Size previewSize() const { return previewSize_; }
    const DeviceProfile& device() const { return device_; }

protected:
    // Opens the back camera, else the front one (the stored front camera when asked), and starts it.
    bool openCamera(bool honourFrontCamera);
    bool canSwitchCamera() const;
    void stopWatchingDevices();
    void notify(Notice::Kind kind, std::string text);
    void buildChain(bool square);
    // A new strength on the chain there is; a chain without the film is built again.
    void applyStrength();
    void selectCategory(int row);
    void selectFilm(int row);
    void setControlsEnabled(bool enabled);
    void countTimer(int remaining);
    void setFocusPoint(prismel::Point p);
    void setExposurePoint(prismel::Point p);
    prismel::Point pointOfInterest(const Touch& t) const;
    bool inside(const ViewModel& reticle, const Touch& t) const;
    void centre(ViewModel& reticle, const Touch& t);
    void applyCameraOrientation();
    void request(CameraRequest r) {
        if (requestHandler_) requestHandler_(r);
    }
    // The timer and flash buttons fade when off on phones; tablets keep them opaque.
    double offAlpha() const { return device_.isTablet() ? 1.0 : 0.5; }

    AppDelegate& app_;
    DeviceProfile device_;
    std::string sessionPreset_ = prismel::kCaptureSessionPresetPhoto;
    std::shared_ptr<prismel::PrismelStillCamera> stillCamera_;
    std::shared_ptr<prismel::PrismelOutput> filter_;
    std::vector<std::shared_ptr<prismel::PrismelOutput>> chain_;  // the square crop of the chain, when chosen
    std::shared_ptr<prismel::PrismelView> previewView_;
    prismel::Size previewSize_;
    FilmChoice startingChoice_;
    int timerTime_ = 0;
    Acceleration acceleration_;
    PropertyDictionary gpsdata_;
    Image frameImageThumbnail_;
    bool hasFlashButton_ = false;
    bool focusDragging_ = false, exposureDragging_ = false;
    std::uint64_t firstTouchHash_ = 0;
    bool capturing_ = false;
    bool cameraEnded_ = false;  // the camera stopped on its own (unplugged, failed)
    int devicesObserver_ = 0;
    std::vector<std::string> savedAssetURLs_;
    std::map<int, FilterCell> filterCells_;
    std::map<int, CategoryCell> categoryCells_;

    std::shared_ptr<PhotoLibrary> photoLibrary_;
    std::shared_ptr<LocationService> locationManager_;
    std::shared_ptr<Accelerometer> motionManager_;
    std::shared_ptr<Scheduler> scheduler_;
    std::optional<Scheduler::TimerId> timer_, countdown_;
    std::function<void(CameraRequest)> requestHandler_;
    // Answers that arrive after the screen went away find this false.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MainQueue* mainQueue_;
};

// The tablet camera screen's established name: the same screen on a tablet profile (the timer and
// flash buttons keep their opacity when off; the tablet grid images).
using iPadPhotoViewController = PhotoViewController;

}  // namespace ardeno
