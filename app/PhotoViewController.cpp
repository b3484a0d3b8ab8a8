/*
 * Runs the camera screen: live film preview, shutter, self-timer, focus and exposure reticles, and
 * the settings remembered between visits. Frames flow from stillCamera_ through an optional square
 * crop and then filter_ to previewView_; buildChain lays that path, and a shot is taken through
 * the same filter_. viewDidLoad must run first, because it creates the services that most other
 * methods use without checking. Button titles and alphas double as state, so ratio, timer and grid
 * are read back from the controls. Callbacks that may arrive late look at the shared alive_ flag
 * before touching the screen.
 */
#include "app/PhotoViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <tuple>

#include "PrismelContext.h"
#include "PrismelCropFilter.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "PrismelThumbnailLookupFilter.h"
#include "app/FilmCatalogue.h"
#include "app/ImportedLooks.h"
#include "app/Strings.h"
#include "platform/LookFolder.h"
#include "platform/MainQueue.h"

namespace ardeno {

using prismel::asInput;

using prismel::PrismelFilter;
using prismel::PrismelOutput;
using prismel::PrismelView;
using prismel::Size;

namespace {

// The controls' states as they are shown (translated there); their spacing is the view's style.
constexpr const char* kRatio43 = N_("4:3");
// The ratio and timer code compares button titles with these constants to learn the current state,
// so a title must be assigned from here and left untranslated.
constexpr const char* kRatio11 = N_("1:1");
constexpr const char* kOff = N_("Off");
constexpr const char* kOn = N_("On");
constexpr const char* kAuto = N_("Auto");
constexpr const char* kTorch = N_("Torch");
constexpr const char* kTimer3 = N_("3 s");
constexpr const char* kTimer10 = N_("10 s");
// Side of both reticles, used for their off-screen start and again whenever centre places one
// under a finger.
constexpr double kReticleSide = 65;
constexpr const char* kLibraryPermissionMessage =
    "To use photos\nSettings > Privacy > Photos\n > Ardeno Tolvenna App [On]";

// The square format: the centred square of whatever frame arrives. For the phone's 3:4 portrait
// frame that is the middle three quarters of its height; a landscape webcam frame keeps the middle
// of its width instead.
class CentredSquareCropFilter final : public prismel::PrismelCropFilter {
public:
    // Works out the crop again for each incoming size, as fractions of the frame. A 720 by 1280
    // portrait frame has the ratio 0.5625, so the region is x 0, y 0.21875, width 1, height
    // 0.5625.
    void setInputSize(Size newSize, int textureIndex) override {
        // The rotated size decides which side is longer, because the frame may arrive turned; an
        // empty size leaves the previous region alone and avoids dividing by zero.
        const Size r = rotatedSize(newSize, textureIndex);
        if (r.width > 0 && r.height > 0) {
            const prismel::Rect region =
                r.height > r.width ? prismel::Rect{0, (1 - r.width / r.height) / 2, 1, r.width / r.height}
                                   : prismel::Rect{(1 - r.height / r.width) / 2, 0, r.height / r.width, 1};
            if (!(region == cropRegion())) setCropRegion(region);
        }
        // The base class gets the size last, when the crop region already fits it.
        PrismelCropFilter::setInputSize(newSize, textureIndex);
    }
};

// The preview's size in points on phones, by screen height.
Size phonePreviewSize(int longerSide) {
    // Each listed screen height gives a preview 40 points shorter than the screen, for example 667
    // gives 627. Heights not listed fall back to the smallest size.
    switch (longerSide) {
        case 736:
            return {414, 696};
        case 667:
            return {375, 627};
        case 812:
            return {375, 772};
        case 896:
            return {414, 856};
        default:
            return {320, 546};
    }
}

}  // namespace

// Construct this on the thread whose queue should receive the posted work, since
// MainQueue::current() is remembered here. Services and the camera come later, in viewDidLoad.
PhotoViewController::PhotoViewController(AppDelegate& app, DeviceProfile device)
    : filmPicker_(app.userDefaults(), {StripOwner::Camera, true, false}),
      app_(app),
      device_(std::move(device)),
      mainQueue_(&MainQueue::current()) {
    // Reads device_ and not the parameter, which has been moved from by now.
    previewSize_ = device_.isTablet() ? device_.screenBounds() : phonePreviewSize(device_.longerScreenSide());
    // Drawn at one pixel per point: the front end resizes the view to its widget's pixels.
    previewView_ = std::make_shared<PrismelView>(previewSize_);
}

// The alive flag drops first, so callbacks that run afterwards return without using this object.
// The null checks cover a screen whose viewDidLoad did not run.
PhotoViewController::~PhotoViewController() {
    *alive_ = false;
    stopWatchingDevices();
    if (timer_ && scheduler_) scheduler_->cancel(*timer_);
    if (countdown_ && scheduler_) scheduler_->cancel(*countdown_);
    // The location service may have been handed another delegate meanwhile; that one is left in
    // place.
    if (locationManager_ && locationManager_->delegate() == this) locationManager_->setDelegate(nullptr);
    if (stillCamera_) {
        // The handler goes before the capture stops, so that stopping cannot call back into an
        // object being destroyed.
        stillCamera_->setStreamEndedHandler(nullptr);
        stillCamera_->stopCameraCapture();
        stillCamera_->removeAllTargets();
        prismel::PrismelOutput::setDeviceOrientationSource(nullptr);
    }
}

void ViewController::setCameraAvailable(bool available) {
    // The button's hidden flag is the state. Without this early return a second call with false
    // would store the already moved frames as the ones to restore.
    if (available == !buttonCamera.hidden) return;
    buttonCamera.hidden = !available;
    if (available) {
        // A camera plugged in later: open and save give its room back.
        if (framesBesideCamera_) std::tie(buttonOpen.frame, buttonRender.frame) = *framesBesideCamera_;
        return;
    }
    // Saved before the move below, for the day a camera turns up.
    framesBesideCamera_ = std::pair{buttonOpen.frame, buttonRender.frame};
    // Open takes x 0 to 44 and render starts at 44, so the two close the gap the camera button
    // leaves. Their vertical positions stay.
    buttonOpen.frame = {0, buttonOpen.frame.y, 44, 44};
    buttonRender.frame = {44, buttonRender.frame.y, 164, buttonRender.frame.height};
}

bool PhotoViewController::isCameraAvailable() { return !prismel::PrismelCaptureDevice::devices().empty(); }

// The first name is the grid for 4:3, the second the one for the square format. A tablet is
// decided before the screen scale is looked at.
std::pair<std::string, std::string> PhotoViewController::gridImageNames() const {
    if (device_.isTablet()) return {"iPadGrid.png", "iPadGridSquare@2x.png"};
    if (device_.screenScale() >= 3) return {"grid@3x.png", "gridSquare@3x.png"};
    return {"grid@2x.png", "gridSquare@2x.png"};
}

// Opening ---------------------------------------------------------------------------------------

void PhotoViewController::viewDidLoad() {
    // Services that were set before this call are kept; the defaults fill in just the missing
    // ones.
    if (!photoLibrary_) photoLibrary_ = std::make_shared<PhotoLibrary>();
    if (!locationManager_) locationManager_ = makeLocationService();
    if (!motionManager_) motionManager_ = makeAccelerometer();
    if (!scheduler_) scheduler_ = std::make_shared<ThreadScheduler>();

    // The volume keys and the space bar arrive through keyPressed.
    locationManager_->setDelegate(this);
    locationManager_->requestWhenInUseAuthorization();
    locationManager_->startUpdatingLocation();
    // No position is known until locationManager receives a fix, so nothing from an earlier visit
    // can end up in a photo.
    gpsdata_.clear();

    // The screen opens on the film it was given, at full strength; from here on the choice is the
    // camera's own.
    filmPicker_.choose(
        {startingChoice_.film.empty() ? kIdentityTable : startingChoice_.film, startingChoice_.category, 10});
    const std::string openedFilm = filmPicker_.choice().film;
    const auto& looks = filmPicker_.importedLooks();

    // Opened without regard to the stored front camera choice, which is applied further down once
    // the flash button has been set. The result is kept so that the error is reported after the
    // controls exist in their normal state.
    const bool opened = openCamera(false);
    // Controls.
    changeFlashButton.hidden = !hasFlashButton_;
    changeFlashButton.title = kOff;
    changeFlashButton.alpha = offAlpha();
    changeTimerButton.title = kOff;
    changeTimerButton.alpha = offAlpha();
    timerTime_ = 0;
    changeGridButton.alpha = 0.5;
    gridButton.hidden = gridButtonSquare.hidden = true;
    // Both start at (-65, -65) with side 65. Their far edges lie at 0 and do not count as inside,
    // so even a touch at (0, 0) misses them.
    for (ViewModel* reticle : {&focusButton, &exposureButton})
        reticle->frame = {-kReticleSide, -kReticleSide, kReticleSide, kReticleSide};
    filterPercent.hidden = true;
    filterSlider.alpha = openedFilm == kIdentityTable ? 0 : 1;
    // Added after the opening choice, so that choice does not build a chain by itself;
    // updatePreview does so below when the ratio setting is ready. A new film rebuilds the chain,
    // while a new strength just adjusts the filter in it.
    filmPicker_.onFilmChanged.addObserver([this] { updatePreview(); });
    filmPicker_.onStrengthChanged.addObserver([this] { applyStrength(); });
    filmPicker_.errorHandler = [this](const std::string& error) { notify(Notice::Kind::Error, error); };

    // The screen stays usable without a camera: films can still be chosen, and camerasChanged
    // enables the shutter if one is plugged in.
    if (!opened) {
        notify(Notice::Kind::Error, "No camera was found");
        photoCaptureButton.enabled = false;
        changeCameraButton.enabled = false;
    }
    // Cameras plugged in or out: the switch follows, and a camera comes to a screen without one.
    std::weak_ptr<bool> alive = alive_;
    // The observer is registered outside this object, so it holds the flag weakly and checks it
    // before calling in. stopWatchingDevices removes it.
    devicesObserver_ = prismel::PrismelCaptureDevice::addDevicesObserver([this, alive] {
        auto a = alive.lock();
        if (a && *a) camerasChanged();
    });
    changeCameraButton.hidden = !canSwitchCamera();
    // Keeps acceleration_ fresh as well as the button angle. takePhotoNow reads that stored value
    // for the photo's orientation.
    timer_ = scheduler_->schedule(
        std::chrono::milliseconds(300), [this] { rotatePhotoButton(); }, true);

    auto& defaults = app_.userDefaults();
    if (!defaults.hasKey(kFrontCameraKey)) defaults.setBool(false, kFrontCameraKey);
    // Turns to the front camera just when the back one is open. If openCamera had to fall back to
    // the front camera, rotating would move away from the stored choice.
    if (defaults.boolForKey(kFrontCameraKey).value_or(false) && stillCamera_ &&
        stillCamera_->cameraPosition() == prismel::backPosition) {
        stillCamera_->rotateCamera();
        applyCameraOrientation();
        changeFlashButton.hidden = true;
    }
    // The value 1 means 4:3 without a grid, as saveCameraSetting encodes it.
    if (!defaults.hasKey(kGridKey)) defaults.setInteger(1, kGridKey);
    (void)defaults.synchronize();

    // Needs the opened camera, the chosen film and the stored grid setting, and so follows all
    // three.
    updatePreview();

    frameImageThumbnail_ = app_.thumbnailImage();
    filterTableCategory.rows = numberOfRowsInSection(filterTableCategory);
    filterTableFilter.rows = numberOfRowsInSection(filterTableFilter);
    buttonFavorite.hidden = true;

    // The initial selection: "TLVN_07.jpg" is code "TLVN", number 07.
    const std::string code = openedFilm.substr(0, 4);
    // The length check keeps substr(5, 2) within the name. Shorter names, and names without digits
    // there, give 0, which selects no row below.
    const int number = openedFilm.size() >= 7 ? std::atoi(openedFilm.substr(5, 2).c_str()) : 0;
    // Imported looks are matched by their full file name, before the code and number are
    // considered.
    const auto look = std::find_if(looks.begin(), looks.end(),
                                   [&](const ImportedLook& l) { return l.filmName == openedFilm; });
    if (look != looks.end()) {
        // The editor's imported look, in the camera's own "Imported" category.
        const int categoryRow = categoryRowCount(StripOwner::Camera);
        // The position in the imported list is also the row in that category's film strip.
        const int row = static_cast<int>(look - looks.begin());
        filterTableCategory.selectedRow = categoryRow;
        // The category is selected before the film, because a film row counts within the category
        // that is showing.
        selectCategory(categoryRow);
        filterTableFilter.selectedRow = row;
        filterTableFilter.scrolledToRow = row;
        selectFilm(row);
        // Leaving here keeps the default category below from replacing the imported one.
        return;
    }
    // Other films open on category row 1, and a numbered film of that code is also marked: number
    // 7 becomes row 6, as rows count from zero.
    filterTableCategory.selectedRow = 1;
    selectCategory(1);
    if (code == "TLVN" && number >= 1) {
        filterTableFilter.selectedRow = number - 1;
        filterTableFilter.scrolledToRow = number - 1;
        selectFilm(number - 1);
    }
}

// Needs an open camera. It has to follow each rotateCamera, since the orientation depends on which
// camera is in use.
void PhotoViewController::applyCameraOrientation() {
    // A desktop camera's frames are upright as delivered: the back camera keeps them as they are
    // and the front one is mirrored like a looking glass.
    stillCamera_->setOutputImageOrientation(stillCamera_->cameraPosition() == prismel::frontPosition ? 4 : 3);
}

// Tries the back camera, then the front one. On failure it returns false with stillCamera_ null.
// It starts the capture but connects nothing, so the caller must build the chain afterwards.
bool PhotoViewController::openCamera(bool honourFrontCamera) {
    stillCamera_ = prismel::PrismelStillCamera::create(sessionPreset_, prismel::backPosition);
    if (!stillCamera_)
        stillCamera_ = prismel::PrismelStillCamera::create(sessionPreset_, prismel::frontPosition);
    hasFlashButton_ = stillCamera_ && stillCamera_->inputCamera()->controls().hasFlash();
    // A new attempt clears the ended mark of the previous camera; setControlsEnabled reads it to
    // decide whether the shutter may come back.
    cameraEnded_ = false;
    if (!stillCamera_) return false;

    stillCamera_->setHorizontallyMirrorFrontFacingCamera(true);
    stillCamera_->setHorizontallyMirrorRearFacingCamera(false);
    if (honourFrontCamera && app_.userDefaults().boolForKey(kFrontCameraKey).value_or(false) &&
        stillCamera_->cameraPosition() == prismel::backPosition)
        stillCamera_->rotateCamera();
    applyCameraOrientation();
    // Fetched after the possible rotation above, so these are the controls of the camera now in
    // use.
    auto& controls = stillCamera_->inputCamera()->controls();
    if (hasFlashButton_ && controls.lockForConfiguration()) {
        controls.setFlashMode(FlashMode::Off);
        controls.unlockForConfiguration();
    }
    // Readback tags stills with the way the device is held.
    std::weak_ptr<Accelerometer> sensor = motionManager_;
    // This source is shared by all outputs and can outlive the screen. It therefore holds the
    // sensor weakly and reports orientation 1 once the sensor is gone.
    prismel::PrismelOutput::setDeviceOrientationSource([sensor] {
        auto s = sensor.lock();
        return s ? deviceOrientationForAcceleration(s->acceleration()) : 1;
    });
    std::weak_ptr<bool> alive = alive_;
    // Weak, because the handler is stored in the camera itself and a strong pointer would keep the
    // camera alive through its own handler.
    std::weak_ptr<prismel::PrismelStillCamera> weakCamera = stillCamera_;
    stillCamera_->setStreamEndedHandler([this, alive, weakCamera](const std::string& message) {
        auto a = alive.lock();
        // A message from a camera that has since been replaced is ignored; otherwise it would mark
        // the new camera as ended.
        if (!a || !*a || weakCamera.lock() != stillCamera_) return;
        cameraEnded_ = true;
        photoCaptureButton.enabled = false;
        const bool unplugged = message == prismel::kCameraUnpluggedMessage;
        notify(Notice::Kind::Error, unplugged ? message : "The camera stopped: " + message);
        // Another camera still plugged in takes over; a failing one is not retried on its own.
        if (unplugged)
            camerasChanged();
        else
            changes.notifyObservers();
    });
    // Started last, when mirroring, orientation and the end handler are already in place.
    stillCamera_->startCameraCapture();
    return true;
}

bool PhotoViewController::canSwitchCamera() const {
    return prismel::PrismelVideoCamera::isFrontFacingCameraPresent() &&
           prismel::PrismelVideoCamera::isBackFacingCameraPresent();
}

// Reached from the device list, from a stream that ended and from the end of a shot. A working
// camera is left alone; just a missing or ended one is replaced.
void PhotoViewController::camerasChanged() {
    changeCameraButton.hidden = !canSwitchCamera();
    // A photo under way finishes (or fails) first; the next change of the list brings the camera.
    if ((!stillCamera_ || cameraEnded_) && !capturing_ && !countdown_ &&
        !prismel::PrismelCaptureDevice::devices().empty()) {
        if (stillCamera_) {
            // Handler first, then stop, so that taking down the old camera is not announced as
            // another failure.
            stillCamera_->setStreamEndedHandler(nullptr);
            stillCamera_->stopCameraCapture();
            stillCamera_->removeAllTargets();
            stillCamera_.reset();
        }
        // The stored front camera choice counts here, unlike at opening, because no later step
        // applies it.
        if (openCamera(true)) {
            changeFlashButton.hidden =
                !hasFlashButton_ || stillCamera_->cameraPosition() != prismel::backPosition;
            // The ratio comes from the button and the chain is built directly. Going through
            // updatePreview would also reload and save the setting.
            buildChain(changeRatioButton.title == kRatio11);
            // Follows openCamera, which clears cameraEnded_; before that the shutter would be
            // switched off again.
            setControlsEnabled(true);
            notify(Notice::Kind::Information, "Camera: " + stillCamera_->inputCamera()->localizedName());
        }
    }
    changes.notifyObservers();
}

void PhotoViewController::notify(Notice::Kind kind, std::string text) {
    notices.post({kind, std::move(text)});
}

// Ends a running countdown too, so closing during it takes no photo. The capture itself is stopped
// in viewDidDisappear.
void PhotoViewController::dismissSelf() {
    stopWatchingDevices();
    if (timer_) scheduler_->cancel(*timer_);
    timer_.reset();
    if (countdown_) scheduler_->cancel(*countdown_);
    countdown_.reset();
    if (stillCamera_) stillCamera_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    // The orientation source belongs to no single camera, so it is cleared separately from the
    // targets.
    prismel::PrismelOutput::setDeviceOrientationSource(nullptr);
    request(CameraRequest::Dismiss);
}

// A zero id means nothing is registered. Resetting it lets dismissSelf, viewDidDisappear and the
// destructor each call this, in whatever order.
void PhotoViewController::stopWatchingDevices() {
    if (devicesObserver_) prismel::PrismelCaptureDevice::removeDevicesObserver(devicesObserver_);
    devicesObserver_ = 0;
}

void PhotoViewController::viewDidDisappear() {
    stopWatchingDevices();
    if (locationManager_) locationManager_->stopUpdatingLocation();
    if (stillCamera_) stillCamera_->stopCameraCapture();
}

// The chain -------------------------------------------------------------------------------------

void PhotoViewController::updatePreview() { loadCameraSetting(); }

// Flips the ratio. The title still names the old ratio while the chain is built, and the grid and
// the saved setting are derived from the new title, so they come after it changes.
void PhotoViewController::changeRatio() {
    if (changeRatioButton.title == kRatio43) {
        buildChain(true);
        changeRatioButton.title = kRatio11;
    } else {
        buildChain(false);
        changeRatioButton.title = kRatio43;
    }
    changeRatioGrid();
    saveCameraSetting();
}

// Replaces the whole processing path. Afterwards filter_ is non-null, with or without a film or a
// camera; both the preview and the shutter rely on it. The ratio button is not touched, so callers
// keep it in step.
void PhotoViewController::buildChain(bool square) {
    // The old links are disconnected before they are released, so the camera stops feeding a chain
    // that is about to be replaced.
    if (stillCamera_) stillCamera_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    for (const auto& link : chain_) link->removeAllTargets();
    chain_.clear();

    // The exposure correction runs inside the film's pass: one 720p pass a frame, not two.
    filter_.reset();
    if (filmPicker_.choice().hasFilm()) {
        auto film = prismel::PrismelFilmLookupFilter::create(filmPicker_.choice().look(), kChainExposure);
        if (film)
            filter_ = *film;
        else
            notify(Notice::Kind::Error, film.error());
    }
    // Covers both no film and a film that failed to load. The plain exposure filter applies the
    // same kChainExposure, so brightness does not depend on which case it was.
    if (!filter_) {
        auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
        exposure->setExposure(kChainExposure);
        filter_ = exposure;
    }

    if (square) chain_.push_back(std::make_shared<CentredSquareCropFilter>());
    // Without a camera the filter is still ready, but there is nothing to connect it to.
    if (!stillCamera_) return;
    // Walks from the camera to the end. In the square format the order is camera, crop, film,
    // preview; in 4:3 the loop has no links and the camera feeds the film directly.
    std::shared_ptr<PrismelOutput> last = stillCamera_;
    for (const auto& link : chain_) {
        last->addTarget(asInput(link));
        last = link;
    }
    last->addTarget(asInput(filter_));
    filter_->addTarget(previewView_);
}

// A film in the chain takes the new strength in place, which avoids rebuilding during a slider
// drag. If the chain holds the plain exposure filter there is no strength to set, so the chain is
// built again from the current choice.
void PhotoViewController::applyStrength() {
    if (auto film = std::dynamic_pointer_cast<prismel::PrismelFilmLookupFilter>(filter_))
        film->setStrength(filmPicker_.choice().strength);
    else
        updatePreview();
}

// Strips ----------------------------------------------------------------------------------------

int PhotoViewController::numberOfRowsInSection(const Strip& strip) const {
    // Strips are told apart by address, so the argument must be the member itself; a copy of the
    // category strip would be counted as the film strip.
    return &strip == &filterTableCategory ? filmPicker_.categoryRowCount() : filmPicker_.filmRowCount();
}

std::string PhotoViewController::filmNameForRow(int row) const { return filmPicker_.filmNameForRow(row); }

std::string PhotoViewController::filmLabelForRow(int row) const { return filmPicker_.filmLabelForRow(row); }

void PhotoViewController::didSelectRowAtIndexPath(Strip& strip, int row) {
    // Strips are switched off during a countdown and a shot, so the film cannot change under a
    // photo being taken.
    if (!stripsEnabled) return;
    if (&strip == &filterTableCategory)
        selectCategory(row);
    else
        selectFilm(row);
}

CategoryCell& PhotoViewController::categoryCellForRow(int row) {
    CategoryCell& cell = categoryCells_[row];
    cell.textLabel.text = filmPicker_.categoryText(row);
    return cell;
}

// Renders the thumbnail before returning: picture, exposure, film lookup, cell view. The links
// exist just for this one pass, while the cell and its view are kept and reused.
FilterCell& PhotoViewController::filterCellForRow(int row) {
    FilterCell& cell = filterCells_[row];
    const double side = device_.filmCellWidth();
    if (!cell.thumbnailView) cell.thumbnailView = std::make_shared<PrismelView>(Size{side, side});
    cell.filterNumberLabel.text = filmLabelForRow(row);
    // With no picture yet, or a film that cannot be loaded, the cell still has its label and view
    // and just lacks a new rendering.
    if (frameImageThumbnail_.empty()) return cell;
    auto thumbnail = prismel::PrismelThumbnailLookupFilter::create(filmNameForRow(row));
    if (!thumbnail) return cell;
    auto picture = std::make_shared<prismel::PrismelPicture>(frameImageThumbnail_);
    auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
    // A look file is shown as it renders: without the chain's exposure step.
    exposure->setExposure(filterCategoryName() == kImportedCategory ? 0.0 : kChainExposure);
    picture->addTarget(exposure);
    exposure->addTarget(*thumbnail);
    (*thumbnail)->addTarget(cell.thumbnailView);
    cell.thumbnailView->setFillMode(prismel::aspectFill);
    picture->processImage();
    // The empty task makes this call wait for the processing queue, so the picture has passed
    // through before the links are taken apart. The call must therefore not be made from that
    // queue itself.
    prismel::dispatchSyncOnProcessingQueue([] {});
    picture->removeAllTargets();
    exposure->removeAllTargets();
    (*thumbnail)->removeAllTargets();
    return cell;
}

void PhotoViewController::selectCategory(int row) { filmPicker_.selectCategory(row); }

void PhotoViewController::selectFilm(int row) { filmPicker_.selectFilm(row); }

// The strength slider -----------------------------------------------------------------------------

void PhotoViewController::sliderTouchDown() {
    if (sliderEnabled) filterPercentLabel();
}

void PhotoViewController::sliderValueChanged(double value) {
    if (sliderEnabled) filmPicker_.sliderValueChanged(value);
}

void PhotoViewController::sliderTouchUp() {
    if (sliderEnabled) filterPercentLabelHide();
}

// Takes whole tenths and clamps them, so 14 becomes 10 and -2 becomes 0. It returns false while
// the slider is disabled, without reaching the picker.
bool PhotoViewController::stepStrength(int tenths) {
    return sliderEnabled && filmPicker_.setStrength(std::clamp(tenths, 0, 10));
}

void PhotoViewController::filterPercentLabel() { filmPicker_.sliderTouchDown(); }
void PhotoViewController::filterPercentLabelHide() { filmPicker_.sliderTouchUp(); }
void PhotoViewController::filterMixVC() { filmPicker_.sliderValueChanged(filterSlider.value); }
// The cast drops the fraction, so a slider at 7.9 sets strength 7.
void PhotoViewController::filterMixSlider() { filmPicker_.setStrength(static_cast<int>(filterSlider.value)); }

// The shutter -------------------------------------------------------------------------------------

bool PhotoViewController::keyPressed(CameraKey key) {
    if (key == CameraKey::Other) return false;
    takePhoto();
    return true;
}

// Asks for library access on each press and goes on to the countdown or shot just when it is
// granted. The answer may arrive after the screen has closed, hence the flag.
void PhotoViewController::takePhoto() {
    std::weak_ptr<bool> alive = alive_;
    photoLibrary_->requestAuthorization([this, alive](PhotoLibraryAuthorizationStatus status) {
        auto a = alive.lock();
        if (!a || !*a) return;
        switch (status) {
            case PhotoLibraryAuthorizationStatus::Authorized:
                takePhotoAction();
                break;
            case PhotoLibraryAuthorizationStatus::Denied:
            case PhotoLibraryAuthorizationStatus::NotDetermined: {
                Alert alert;
                // Tag 5 marks the denied case and is what makes the OK button, here and in
                // alertView, open the settings page. An undecided status shows the same text with
                // tag 0, and OK then does nothing more.
                alert.tag = status == PhotoLibraryAuthorizationStatus::Denied ? 5 : 0;
                alert.message = kLibraryPermissionMessage;
                alert.actions.push_back({"OK", [this, tag = alert.tag] {
                                             if (tag == 5) request(CameraRequest::OpenSettingsPage);
                                         }});
                presentedAlert = alert;
                break;
            }
            // A restricted library gives no alert and takes no photo.
            case PhotoLibraryAuthorizationStatus::Restricted:
                break;
        }
        changes.notifyObservers();
    });
}

void PhotoViewController::alertView(const Alert& alert, int) {
    if (alert.tag == 5) request(CameraRequest::OpenSettingsPage);
}

void PhotoViewController::takePhotoAction() {
    // A volume key pressed during a countdown would start a second one interleaved with it.
    if (countdown_) return;
    if (timerTime_ > 0) {
        countTimerStart();
        // changeTimer stores 0, 3 or 10, so this picks 3 for the short timer and 10 for the long
        // one.
        countTimer(timerTime_ < 4 ? 3 : 10);
    } else {
        takePhotoNow();
    }
}

void PhotoViewController::countTimerStart() {
    setControlsEnabled(false);
    // Closing stays possible: it ends the countdown before anything is taken.
    dismissButton.enabled = true;
}

// One step of the countdown, which schedules the next step itself. Starting at 3 it shows 3, 2 and
// 1 for a second each, and the call with 0 starts the shot.
void PhotoViewController::countTimer(int remaining) {
    // The handle belongs to the step that has just fired. Clearing it keeps the rule that a set
    // countdown_ means a step is still pending, which takePhotoAction and camerasChanged depend
    // on.
    countdown_.reset();
    if (remaining == 0) {
        filterPercent.hidden = true;
        dismissButton.enabled = false;  // the shot is under way
        std::weak_ptr<bool> alive = alive_;
        // Posted and not called directly, so this step finishes and the observers hear of the
        // hidden number before the shot begins. The screen may be gone by then, so the flag is
        // checked again.
        mainQueue_->post([this, alive] {
            auto a = alive.lock();
            if (!a || !*a) return;
            takePhotoNow();
            changes.notifyObservers();
        });
        changes.notifyObservers();
        return;
    }
    filterPercent.hidden = false;
    filterPercent.text = std::to_string(remaining);
    countdown_ =
        scheduler_->schedule(std::chrono::seconds(1), [this, remaining] { countTimer(remaining - 1); });
    changes.notifyObservers();
}

// Turns the device orientation code into the value stored in the photo's orientation tag: code 2
// gives 3 and code 4 gives 6. Codes outside 0 to 6 give 1.
int PhotoViewController::getTranslatedOrientation(int code) {
    static constexpr int table[] = {8, 1, 3, 8, 6, 8, 8};
    return code >= 0 && code <= 6 ? table[code] : 1;
}

// Switches strips, slider, reticles and buttons together, including the close button;
// countTimerStart turns that one back on afterwards.
void PhotoViewController::setControlsEnabled(bool enabled) {
    stripsEnabled = sliderEnabled = reticlesEnabled = enabled;
    for (Button* b : {&photoCaptureButton, &changeRatioButton, &changeCameraButton, &changeGridButton,
                      &changeTimerButton, &changeFlashButton, &dismissButton, &filterListButton})
        b->enabled = enabled;
    // Enabling everything after a shot must not revive the shutter or the camera switch when there
    // is no running camera.
    if (enabled && (!stillCamera_ || cameraEnded_))
        photoCaptureButton.enabled = changeCameraButton.enabled = false;
}

// Starts the capture and returns; the result comes back through finish. Controls stay disabled and
// capturing_ stays set until then, which also keeps camerasChanged from replacing the camera in
// the middle of a shot.
void PhotoViewController::takePhotoNow() {
    if (!stillCamera_) {
        notify(Notice::Kind::Error, "No camera was found");
        changes.notifyObservers();
        return;
    }
    locationManager_->startUpdatingLocation();
    // The stamps are written at the moment of the shot, on top of whatever position the last fix
    // left.
    setGPSTimeAndDateStamps(gpsdata_, std::chrono::system_clock::now());
    // Fixed now, so turning the device while the picture is processed does not change its
    // orientation tag.
    const int code = deviceOrientationForAcceleration(acceleration_);
    setControlsEnabled(false);
    capturing_ = true;

    // What the completion needs, taken now on the main thread.
    const bool withLocation =
        locationManager_->authorizationStatus() == LocationAuthorizationStatus::AuthorizedWhenInUse;
    // A copy, because a new fix replaces gpsdata_ while the capture may still be running.
    const PropertyDictionary gps = gpsdata_;
    auto camera = stillCamera_;
    auto library = photoLibrary_;
    std::weak_ptr<bool> alive = alive_;
    MainQueue* mainQueue = mainQueue_;
    // The common end of success and failure. A present assetURL means the photo was saved and
    // chooses an information notice; without one the message is shown as an error. It does nothing
    // once the screen is gone.
    auto finish = [this, alive](std::string message, std::optional<std::string> assetURL) {
        auto a = alive.lock();
        if (!a || !*a) return;
        if (assetURL) savedAssetURLs_.push_back(*assetURL);
        capturing_ = false;
        setControlsEnabled(true);
        notify(assetURL ? Notice::Kind::Information : Notice::Kind::Error, std::move(message));
        // A camera unplugged during the shot: another one still there takes over now.
        if (cameraEnded_ && stillCamera_ &&
            !prismel::PrismelCaptureDevice::isPresent(stillCamera_->inputCamera()))
            camerasChanged();
        else
            changes.notifyObservers();
    };
    // The lambda copies the locals it uses, so the camera and library pointers stay valid until
    // the capture has completed, even if the screen closes first.
    stillCamera_->capturePhotoAsJPEGProcessedUpToFilter(filter_, [=](std::vector<std::uint8_t> jpeg,
                                                                     std::optional<
                                                                         prismel::PrismelCaptureError>
                                                                         error) {
        // On the capture's thread, while the camera still holds the photo's metadata.
        if (error || jpeg.empty()) {
            // Nothing is written for a failed capture: an empty photo in the library helps nobody.
            const std::string why = error ? error->message : "no picture";
            // finish changes controls and posts notices, so it is handed to the main queue from
            // the capture's thread.
            mainQueue->post([finish, why] { finish("The photo could not be taken: " + why, std::nullopt); });
            return;
        }
        PropertyDictionary metadata = camera->currentCaptureMetadata();
        // Set after the camera's own metadata has been fetched, so this orientation replaces the
        // one recorded there.
        metadata.set(kImagePropertyOrientation, getTranslatedOrientation(code));
        // The position goes into the file just when location use was authorized at the moment of
        // the shot.
        if (withLocation) metadata.set(kImagePropertyGPSDictionary, gps);
        metadata.erase(kImagePropertyMakerAppleDictionary);
        // The completion must not own the library: the last owner would end it on its own thread.
        library->writeImageDataToSavedPhotosAlbum(
            std::move(jpeg), std::move(metadata),
            [finish, folder = library->folder()](Expected<std::string> assetURL) {
                if (assetURL)
                    finish(localizedString(kSavedInCameraRollText, {{"folder", folder.string()}}), *assetURL);
                else
                    finish(localizedString(kPhotoNotSavedText, {{"reason", assetURL.error()}}), std::nullopt);
            });
    });
}

void PhotoViewController::locationManager(LocationService&, const Location& newLocation,
                                          const std::optional<Location>&) {
    // Each fix replaces the whole dictionary, including earlier time stamps; takePhotoNow adds new
    // ones for each photo.
    gpsdata_ = getGPSDictionaryForLocation(newLocation);
}

// Controls ----------------------------------------------------------------------------------------

void PhotoViewController::changeFlash() {
    if (!stillCamera_ || !changeFlashButton.enabled) return;
    auto& device = stillCamera_->inputCamera()->controls();
    // If the device cannot be locked, both its mode and the button stay as they were.
    if (!device.lockForConfiguration()) return;
    if (device.flashMode() == FlashMode::On) {
        device.setFlashMode(FlashMode::Auto);
        changeFlashButton.title = kAuto;
        changeFlashButton.alpha = 1.0;
    } else if (device.flashMode() == FlashMode::Auto) {
        device.setFlashMode(FlashMode::Off);
        changeFlashButton.title = kOff;
        changeFlashButton.alpha = offAlpha();
    } else if (device.torchMode() == TorchMode::On) {
        // The torch goes out before the flash is turned on, so the two are not on together.
        device.setTorchMode(TorchMode::Off);
        device.setFlashMode(FlashMode::On);
        changeFlashButton.title = kOn;
        changeFlashButton.alpha = 1.0;
    } else {
        device.setFlashMode(FlashMode::Off);
        device.setTorchMode(TorchMode::On);
        changeFlashButton.title = kTorch;
        changeFlashButton.alpha = 1.0;
    }
    device.unlockForConfiguration();
}

// Steps from off to 3 s, 10 s and back to off. The title is the state and timerTime_ follows it in
// seconds, with 0 for an immediate shot.
void PhotoViewController::changeTimer() {
    if (changeTimerButton.title == kOff) {
        changeTimerButton.title = kTimer3;
        timerTime_ = 3;
        changeTimerButton.alpha = 1.0;
    } else if (changeTimerButton.title == kTimer3) {
        changeTimerButton.title = kTimer10;
        timerTime_ = 10;
        changeTimerButton.alpha = 1.0;
    } else if (changeTimerButton.title == kTimer10) {
        changeTimerButton.title = kOff;
        timerTime_ = 0;
        changeTimerButton.alpha = offAlpha();
    }
}

// The button's alpha is the state: exactly 1 is on and 0.5 is off. Other code compares with 1, so
// these values are more than looks.
void PhotoViewController::changeGrid() {
    if (changeGridButton.alpha != 1) {
        changeGridButton.alpha = 1;
        if (changeRatioButton.title == kRatio43) {
            gridButton.hidden = false;
            gridButtonSquare.hidden = true;
        } else if (changeRatioButton.title == kRatio11) {
            gridButton.hidden = true;
            gridButtonSquare.hidden = false;
        }
    } else {
        changeGridButton.alpha = 0.5;
        gridButton.hidden = gridButtonSquare.hidden = true;
    }
    saveCameraSetting();
}

// Swaps the grid's shape after a ratio change, and leaves both grids hidden when the grid is off.
void PhotoViewController::changeRatioGrid() {
    if (changeGridButton.alpha != 1) return;
    const bool square = changeRatioButton.title == kRatio11;
    gridButton.hidden = square;
    gridButtonSquare.hidden = !square;
}

// Packs ratio and grid into one number: 1 is 4:3, 2 is 4:3 with grid, 3 is 1:1 and 4 is 1:1 with
// grid. loadCameraSetting must read the same code.
void PhotoViewController::saveCameraSetting() {
    const bool grid = changeGridButton.alpha == 1;
    const int value = changeRatioButton.title == kRatio43 ? (grid ? 2 : 1) : (grid ? 4 : 3);
    app_.userDefaults().setInteger(value, kGridKey);
    (void)app_.userDefaults().synchronize();
}

// Sets the opposite ratio and lets changeRatio flip it, which also builds the chain and saves. A
// stored 4 sets 4:3 and alpha 1; the flip then gives 1:1 with the square grid and saves 4 again.
// Unknown values are taken as 1.
void PhotoViewController::loadCameraSetting() {
    const int value = app_.userDefaults().integerForKey(kGridKey).value_or(1);
    if (value == 3 || value == 4) {
        changeRatioButton.title = kRatio43;  // changeRatio turns it to the stored 1:1
        changeGridButton.alpha = value == 4 ? 1.0 : 0.5;
    } else {
        changeRatioButton.title = kRatio11;
        changeGridButton.alpha = value == 2 ? 1.0 : 0.5;
    }
    changeRatio();
}

// Changes to the other camera and remembers the choice for the next opening. The flash button is
// hidden for the front camera and returns with a back camera that has a flash.
void PhotoViewController::changeCamera() {
    if (!stillCamera_ || !changeCameraButton.enabled) return;
    stillCamera_->rotateCamera();
    applyCameraOrientation();
    auto& defaults = app_.userDefaults();
    if (stillCamera_->cameraPosition() == prismel::backPosition) {
        defaults.setBool(false, kFrontCameraKey);
        if (stillCamera_->inputCamera()->controls().hasFlash()) changeFlashButton.hidden = false;
    } else {
        defaults.setBool(true, kFrontCameraKey);
        changeFlashButton.hidden = true;
    }
    (void)defaults.synchronize();
}

// Converts a touch into the camera's 0 to 1 coordinates, whose axes are swapped against the view.
// In a 400 by 800 preview a touch at (100, 200) gives (0.25, 0.75) for the back camera and (0.25,
// 0.25) for the mirrored front one.
prismel::Point PhotoViewController::pointOfInterest(const Touch& t) const {
    const Size s = previewView_->bounds();
    // Bounds may still be empty; the preview's starting size then stands in, which avoids dividing
    // by zero.
    const double W = s.width > 0 ? s.width : previewSize_.width,
                 H = s.height > 0 ? s.height : previewSize_.height;
    if (stillCamera_ && stillCamera_->cameraPosition() == prismel::frontPosition) return {t.y / H, t.x / W};
    return {t.y / H, 1 - t.x / W};
}

// A hidden reticle contains no point, so a touch on its old place counts as a touch on the open
// preview.
bool PhotoViewController::inside(const ViewModel& reticle, const Touch& t) const {
    const Rect& f = reticle.frame;
    // Half-open, as rectangles contain points: the far edges belong to the neighbour.
    return !reticle.hidden && t.x >= f.x && t.x < f.x + f.width && t.y >= f.y && t.y < f.y + f.height;
}

void PhotoViewController::centre(ViewModel& reticle, const Touch& t) {
    // A touch at (100, 200) puts the frame's corner at (67.5, 167.5).
    reticle.frame = {t.x - kReticleSide / 2, t.y - kReticleSide / 2, kReticleSide, kReticleSide};
}

// Does nothing unless the camera supports both the point and the mode. The lock is taken after
// those checks, so each early return leaves the device unlocked.
void PhotoViewController::setFocusPoint(prismel::Point p) {
    if (!stillCamera_) return;
    auto& device = stillCamera_->inputCamera()->controls();
    if (!device.isFocusPointOfInterestSupported() ||
        !device.isFocusModeSupported(FocusMode::ContinuousAutoFocus))
        return;
    if (!device.lockForConfiguration()) return;
    // The point is set before the mode, so focusing begins with the new point.
    device.setFocusPointOfInterest({p.x, p.y});
    device.setFocusMode(FocusMode::ContinuousAutoFocus);
    device.unlockForConfiguration();
}

// The counterpart of setFocusPoint, with its own support checks, since a camera may offer one and
// not the other.
void PhotoViewController::setExposurePoint(prismel::Point p) {
    if (!stillCamera_) return;
    auto& device = stillCamera_->inputCamera()->controls();
    if (!device.isExposurePointOfInterestSupported() ||
        !device.isExposureModeSupported(ExposureMode::ContinuousAutoExposure))
        return;
    if (!device.lockForConfiguration()) return;
    device.setExposurePointOfInterest({p.x, p.y});
    device.setExposureMode(ExposureMode::ContinuousAutoExposure);
    device.unlockForConfiguration();
}

// One finger on a reticle starts dragging it; elsewhere it brings the focus reticle there and sets
// exposure at the same point. Two fingers control focus and exposure separately.
void PhotoViewController::touchesBegan(const std::vector<Touch>& touches) {
    if (!reticlesEnabled || touches.empty()) return;
    if (touches.size() == 1) {
        const Touch& t = touches[0];
        // Exposure is tested first, so it takes the touch where the two reticles overlap.
        if (inside(exposureButton, t)) {
            exposureDragging_ = true;
            focusDragging_ = false;
        } else if (inside(focusButton, t)) {
            focusDragging_ = true;
            exposureDragging_ = false;
        } else {
            focusButton.hidden = false;
            exposureButton.hidden = true;
            // Remembers the finger that placed the focus reticle, so that it keeps focus when a
            // second finger joins.
            firstTouchHash_ = t.identity;
            centre(focusButton, t);
            // The reticle has already moved by now, so it follows the finger even without a
            // camera.
            if (!stillCamera_) return;
            auto& device = stillCamera_->inputCamera()->controls();
            const prismel::Point p = pointOfInterest(t);
            if (device.isExposurePointOfInterestSupported() &&
                device.isExposureModeSupported(ExposureMode::ContinuousAutoExposure) &&
                device.lockForConfiguration()) {
                device.setExposurePointOfInterest({p.x, p.y});
                device.setExposureMode(ExposureMode::ContinuousAutoExposure);
                if (device.isFocusPointOfInterestSupported() &&
                    device.isFocusModeSupported(FocusMode::AutoFocus)) {
                    device.setFocusPointOfInterest({p.x, p.y});
                    device.setFocusMode(FocusMode::ContinuousAutoFocus);
                }
                device.unlockForConfiguration();
            }
        }
        return;
    }
    focusButton.hidden = exposureButton.hidden = false;
    Touch focusFinger = touches[0], exposureFinger = touches[1];
    // The order of the touches is not enough: if the remembered focus finger comes second, the
    // roles are exchanged.
    if (touches[1].identity == firstTouchHash_) std::swap(focusFinger, exposureFinger);
    // Both fingers on their own reticles begin a drag and move nothing yet; otherwise both
    // reticles jump to the fingers.
    if (inside(focusButton, focusFinger) && inside(exposureButton, exposureFinger)) {
        focusDragging_ = exposureDragging_ = true;
        return;
    }
    centre(focusButton, focusFinger);
    setFocusPoint(pointOfInterest(focusFinger));
    centre(exposureButton, exposureFinger);
    setExposurePoint(pointOfInterest(exposureFinger));
}

void PhotoViewController::touchesMoved(const std::vector<Touch>& touches) {
    if (!reticlesEnabled || touches.empty()) return;
    if (touches.size() == 1) {
        const Touch& t = touches[0];
        // The finger must still be within the reticle's last frame. As each move centres the frame
        // again, a step of less than half a side, 32.5 points, keeps hold of it.
        if (inside(focusButton, t) && focusDragging_) {
            centre(focusButton, t);
            setFocusPoint(pointOfInterest(t));
            // While the exposure reticle is hidden, exposure follows the focus point, as it did
            // with the first touch.
            if (exposureButton.hidden) setExposurePoint(pointOfInterest(t));
        } else if (inside(exposureButton, t) && exposureDragging_) {
            centre(exposureButton, t);
            setExposurePoint(pointOfInterest(t));
        }
        return;
    }
    if (inside(focusButton, touches[0]) && focusDragging_) {
        centre(focusButton, touches[0]);
        setFocusPoint(pointOfInterest(touches[0]));
    }
    if (inside(exposureButton, touches[1]) && exposureDragging_) {
        centre(exposureButton, touches[1]);
        setExposurePoint(pointOfInterest(touches[1]));
    }
}

// Stores the reading, then turns the shutter button by quarter turns. The x axis is judged first:
// x at 0.7 gives minus a quarter turn whatever y is, and readings between the thresholds leave the
// button upright.
void PhotoViewController::rotatePhotoButton() {
    acceleration_ = motionManager_->acceleration();
    double angle = 0;
    if (acceleration_.x >= 0.5)
        angle = -std::numbers::pi / 2;
    else if (acceleration_.x <= -0.5)
        angle = std::numbers::pi / 2;
    else if (acceleration_.y >= 0.5)
        angle = std::numbers::pi;
    photoCaptureButtonAngle = angle;
}

// The category strip's alpha tells whether the list is showing. On reopening, the slider returns
// just when a film is chosen, since the identity table has no strength to set.
void PhotoViewController::toggleFilterList() {
    if (filterTableCategory.alpha > 0) {
        filterTableCategory.alpha = filterTableFilter.alpha = filterSlider.alpha = 0;
        buttonFavorite.hidden = buttonRandom.hidden = true;
    } else {
        filterTableCategory.alpha = filterTableFilter.alpha = 1;
        buttonRandom.hidden = false;
        filterSlider.alpha = filterPreviewName() == kIdentityTable ? 0 : 1;
    }
    filmPicker_.onControlsChanged.notifyObservers();
}

void PhotoViewController::markFavorite() { filmPicker_.markFavorite(); }

int PhotoViewController::getRandomNumberBetween(int low, int high) const {
    // The namespace is spelled out because the plain name would find this method and call it
    // without end.
    return ardeno::getRandomNumberBetween(low, high);
}

void PhotoViewController::randomFilter() {
    // Ignored while the strips are disabled, so a random film cannot replace the one a running
    // shot uses.
    if (stripsEnabled) filmPicker_.randomFilter();
}

}  // namespace ardeno
