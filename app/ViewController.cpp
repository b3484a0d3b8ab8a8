/*
 * Runs the editor screen: it holds the open photo in session_, the film choice in filmPicker_ and
 * the tool and sharing parts, and keeps preview, strips and buttons in step with them. A film or
 * strength change reaches updatePreview through the picker's observers, while a new, baked or
 * turned photo other than an applied film goes through pickedPhoto, which rebuilds what is shown.
 * Bakes work on a copy of the session and are taken over on the main thread, where the former
 * state is kept for undo. The drawing code shares one chain, sourcePicture_ and filter_, so a
 * chain is cut with removeTargets before its members are replaced. The flags isEditing_,
 * tiersBuilt_ and isMood_ carry state between these steps, so the order in which they are set
 * matters.
 */
#include "app/ViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "PrismelGaussianBlurFilter.h"
#include "PrismelSaturationFilter.h"
#include "PrismelThumbnailLookupFilter.h"
#include "app/FilmCatalogue.h"
#include "app/ImportedLooks.h"
#include "app/ListViewController.h"
#include "app/MoodEffect.h"
#include "app/Orientation.h"
#include "app/SettingViewController.h"
#include "app/Strings.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/LookFolder.h"
#include "platform/MainQueue.h"
#include "platform/Resources.h"

namespace ardeno {

using prismel::asInput;

using prismel::PrismelExposureFilter;
using prismel::PrismelFilter;
using prismel::PrismelInput;
using prismel::PrismelOutput;
using prismel::PrismelPicture;
using prismel::PrismelView;
using prismel::Size;

namespace {

// Channels run from 0 to 1, so 140 of 255 becomes about 0.549. The ".0" matters: integer division
// would turn the three colour channels into 0.
const Colour kSelectionColour{140 / 255.0, 55 / 255.0, 62 / 255.0, 1};

// Builds a new filter on each call, so a caller may change it, as renderFilmCell does with the
// exposure, without touching another chain.
std::shared_ptr<PrismelExposureFilter> chainExposure() {
    auto exposure = std::make_shared<PrismelExposureFilter>();
    exposure->setExposure(kChainExposure);
    return exposure;
}

// Detaches whatever hangs on the filter and on the picture. Either pointer may be null, as before
// the first chain is built. Call it while the members still point at the old chain; once they are
// reassigned, the old filter can no longer be reached from here to be cut.
void removeTargets(const std::shared_ptr<PrismelPicture>& picture,
                   const std::shared_ptr<PrismelOutput>& filter) {
    if (filter) filter->removeAllTargets();
    if (picture) picture->removeAllTargets();
}

}  // namespace

// The hosts handed to the parts are sets of lambdas that capture this, so the controller has to
// stay at one address and outlive any use the parts make of them. The picker is observed last, in
// the body, when the members its observers use exist.
ViewController::ViewController(AppDelegate& app, DeviceProfile device)
    : filmPicker_(app.userDefaults(), {StripOwner::Editor, false, true}),
      app_(app),
      device_(std::move(device)),
      preview_(device_, previewHost()),
      cropTool_(device_, cropToolHost()),
      editTools_(device_, cropTool_, editToolsHost()),
      renderAndShare_(app.documentsDirectory(), device_, HUD, renderAndShareHost()) {
    observeFilmPicker();
}

// The wait comes first because work given to HUD ends in callbacks that use this controller; only
// then is the drawing chain taken apart.
ViewController::~ViewController() {
    HUD.waitUntilHidden();
    removeTargets(sourcePicture_, filter_);
}

// The lambdas read the state at the moment the preview asks, not when the host is made. That is
// why isMood_ has to be right before anything triggers a redraw: while it is false, moodRadius
// answers with no value and the preview is drawn without the Mood.
PreviewPipeline::Host ViewController::previewHost() {
    return {
        .look = [this] { return filmLook(); },
        .moodRadius = [this] { return isMood_ ? std::optional<float>(radiusPreview_) : std::nullopt; },
        .moodImage = [this](const Image& image, float radius) { return applyMoodEffect(image, radius); },
        .batch = [this] { return batchMode_; },
        .notify = [this](Notice::Kind kind, std::string text) { notify(kind, std::move(text)); },
    };
}

// Gives callers a filter they can use without checking for an error. With no film chosen it is the
// exposure step alone; a film that cannot be made is reported and gets the same plain step, so the
// photo still shows.
std::shared_ptr<PrismelOutput> ViewController::makeFilmFilter() {
    if (filterPreviewName() == kIdentityTable) return chainExposure();
    auto film = ardeno::makeExposedFilmFilter(filmLook());
    if (!film) {
        notify(Notice::Kind::Error, film.error());
        return chainExposure();
    }
    return *film;
}

// May be called from a worker: off the main thread the message is posted there, so the notice list
// is read and changed on the main thread only. Only a repeat of the last notice still listed is
// dropped: A, A, B, A is posted as A, B, A.
void ViewController::notify(Notice::Kind kind, std::string text) {
    Notice notice{kind, std::move(text)};
    auto post = [this, notice] {
        // The same message again (a preview redrawn with the same missing film) is not news.
        if (!notices.notices.empty() && notices.notices.back() == notice) return;
        notices.post(notice);
    };
    if (MainQueue::current().isMainThread())
        post();
    else
        MainQueue::current().post(post);
}

void ViewController::request(ScreenRequest r) {
    if (!requestHandler_) return;
    // Front ends present and dismiss screens on the main thread only.
    if (MainQueue::current().isMainThread())
        requestHandler_(r);
    else
        MainQueue::current().post([this, r] {
            // The handler is looked up again because it may have been taken away between the post
            // and this run.
            if (requestHandler_) requestHandler_(r);
        });
}

// Shows the session's working image afresh: tiers, preview, original and thumbnails. Callers that
// change the same photo, by a bake or a turn, set isEditing_ first; without it the photo counts as
// newly opened, the film choice is cleared, the kept original is replaced and the strip returns to
// its second category.
void ViewController::pickedPhoto() {
    const ScreenChange change{changes};
    // An empty session, as at the first start, gets the sample photo. If that cannot be decoded,
    // the method leaves with the session still empty and the controls as they were.
    if (session_.empty()) {
        auto path = resourcePath(kSamplePhoto.name, kSamplePhoto.type);
        auto sample = path ? decodeImageFile(*path) : Expected<Image>(makeError(path.error()));
        if (!sample) {
            notify(Notice::Kind::Error, "The sample photo could not be opened: " + sample.error());
            return;
        }
        session_.setWorkingImage(*sample);
    }
    removeTargets(sourcePicture_, filter_);
    // A plain filter fills the member until the real chain is made further down. In batch use that
    // point is not reached, because the method returns before the preview.
    filter_ = std::make_shared<PrismelFilter>();
    // A bake on the worker has built the tiers of this working image already.
    if (!std::exchange(tiersBuilt_, false)) preview_.buildTiers(session_);
    app_.setThumbnailImage(frameImageThumbnail());

    // A baked step (isEditing_) keeps the photo, and with it the film chosen and its controls.
    if (!isEditing_) {
        filmPicker_.clearFilm();
        // The photo as opened has no film: no film choice is left unsaved.
        savedLook_.clear();
    }

    // Batch use stops here: nothing is drawn, the strips and buttons are left alone, and no
    // request to dismiss a presented screen is sent.
    if (batchMode_) return;

    // The preview.
    filter_ = makeFilmFilter();
    asInput(filter_)->setInputRotation(inputRotationForCode(rotationCode()), 0);
    showThroughChain(frameImagePreview(), previewView());
    // The drawn preview chain is cut before filter_ is replaced by the one for the original; the
    // other way round, the preview's filter would stay attached to its view.
    removeTargets(sourcePicture_, filter_);

    // The original, kept as first opened while an edit tool bakes.
    filter_ = chainExposure();
    asInput(filter_)->setInputRotation(inputRotationForCode(rotationCode()), 0);
    if (!isEditing_) {
        showThroughChain(frameImagePreview(), originalView());
        removeTargets(sourcePicture_, filter_);
        preview_.keepOriginal();
    }
    preview_.originalHide();

    // The thumbnails of the new tiers, in the category shown (the house films for a new photo).
    if (!isEditing_) {
        filmPicker_.showCategory(1);
        filterTableCategory.scrolledToRow = 0;
    } else {
        reloadFilmStrip();
    }

    buttonRender.hidden = false;
    filterTableCategory.hidden = false;
    filterTableFilter.hidden = false;
    buttonCamera.backgroundColor = Colour::grey(0.2);
    request(ScreenRequest::DismissPresented);
}

// Leaves filter_ and sourcePicture_ fresh and detached, built from the current film and the
// thumbnail tier; it does not call processImage. Unlike makeFilmFilter it makes the film lookup
// even when no film is chosen, and on an error falls back to a plain filter without exposure. With
// no thumbnail only filter_ is renewed.
void ViewController::stabilizePrismel() {
    removeTargets(sourcePicture_, filter_);
    auto film = prismel::PrismelFilmLookupFilter::create(filmLook(), kChainExposure);
    if (!film) {
        notify(Notice::Kind::Error, film.error());
        filter_ = std::make_shared<PrismelFilter>();
    } else {
        filter_ = *film;
    }
    if (frameImageThumbnail().empty()) return;
    sourcePicture_ = std::make_shared<PrismelPicture>(frameImageThumbnail());
    sourcePicture_->addTarget(asInput(filter_));
    removeTargets(sourcePicture_, filter_);
}

void ViewController::applyFilter() {
    if (frameImagePreview().empty()) return;
    // The bake runs on the worker with a copy of the session; the screen takes its result over
    // when it is back on the main thread.
    auto result = std::make_shared<BakeResult>();
    // applyInput runs here, on the main thread, while the lambda is being made; the worker then
    // gets the copied session, device and batch flag and touches no member. The shared result is
    // filled by the first lambda and emptied by the second. The first is mutable because it moves
    // its session out.
    HUD.showWhileExecuting([session = applyInput(), device = device_, batch = batchMode_,
                            result]() mutable { *result = applyWork(std::move(session), device, batch); },
                           [this, result] { finishApply(std::move(*result)); });
}

// The same three steps as applyFilter, but finished before it returns and without the HUD. It has
// to be called on the main thread, since both applyInput and finishApply assert that.
void ViewController::applyFilterAction() {
    if (frameImagePreview().empty()) return;
    finishApply(applyWork(applyInput(), device_, batchMode_));
}

// Cuts the drawing chain and returns a copy of the session that carries the film, the Mood switch
// and the size setting. They are written to the copy only, so a failed bake leaves session_ as it
// was. The Mood radius comes along with the copy, from the last checkMoodRadius.
EditSession ViewController::applyInput() {
    assertMainThread("Apply was started");
    removeTargets(sourcePicture_, filter_);
    EditSession session = session_;
    session.setFilm(filmLook());
    session.setMoodSizeSetting(moodSizeSetting());
    session.setMood(isMood_);
    return session;
}

ViewController::BakeResult ViewController::applyWork(EditSession session, const DeviceProfile& device,
                                                     bool batch) {
    // The braces evaluate from left to right, so applyFilm has changed the session before it is
    // moved into the result. With parentheses, or with the fields in another order, that would not
    // be certain. After a failure the tiers stay empty, which is fine because finishApply returns
    // before adopting them.
    BakeResult result{session.applyFilm(), std::move(session), {}, {}};
    // The new working image's tiers are image work too: made here, off the main thread.
    if (result.status) result.tiers = PreviewPipeline::makeTiers(result.session, device, batch);
    return result;
}

// Takes over session and tiers together, so that the preview does not show tiers of another image.
// The state for undo is read before session_ is replaced; read later, it would describe the baked
// photo.
void ViewController::adoptBake(BakeResult& result) {
    assertMainThread("A bake was taken over");
    EditState before = currentEditState();
    session_ = std::move(result.session);
    keepForUndo(std::move(before));
    preview_.adoptTiers(std::move(result.tiers));
}

void ViewController::finishApply(BakeResult result) {
    assertMainThread("The film was applied");
    if (!result.status) {
        // The photo stays as it was; the film stays chosen, so apply can be tried again.
        notify(Notice::Kind::Error, result.status.error());
        changes.notifyObservers();
        return;
    }
    adoptBake(result);
    // The Mood is now part of the photo's pixels. The flag has to fall before clearFilm, whose
    // observers may redraw the preview: with the flag still set, the effect would be laid over the
    // baked photo a second time.
    isMood_ = false;
    stabilizePrismel();

    originalButton.hidden = false;
    filmPicker_.clearFilm();
    reloadFilmStrip();
    changes.notifyObservers();
}

// ---------------------------------------------------------------------------------------------
// The edit tools and the crop: what they ask of the screen

CropTool::Host ViewController::cropToolHost() {
    return {
        .photoSize =
            [this] {
                // This is the size of the preview tier, not of the working image, so the crop tool
                // measures its box in preview pixels.
                return Size{frameImagePreview().width(), frameImagePreview().height()};
            },
        .boxShown = [this](bool shown) { originalButton.hidden = shown; },
        .told = [this] { changes.notifyObservers(); },
    };
}

// These are the edit tools' only ways into the screen. The preview tier is handed out by
// reference, which needs the lambda's written return type: a deduced one would copy the image. The
// reference is good only until the tiers are replaced, as a bake or a turn does.
EditToolPanel::Host ViewController::editToolsHost() {
    return {
        .previewTier = [this]() -> const Image& { return frameImagePreview(); },
        .drawsPreviews = [this] { return !batchMode_; },
        .showThroughFilm = [this](const Image& image,
                                  bool alwaysFilm) { showThroughFilm(image, alwaysFilm); },
        .stabilize = [this] { stabilizePrismel(); },
        .updatePreview = [this] { updatePreview(); },
        .hasPhoto = [this] { return !session_.empty(); },
        .bake = [this](EditToolPanel::ToolBake bake,
                       bool onWorker) { bakeOpenTool(std::move(bake), onWorker); },
        .turn = [this](EditStep::Turn turn) { transformWorkingImage(turn); },
        .presentAlert = [this](Alert alert) { presentedAlert = std::move(alert); },
        .notify = [this](Notice::Kind kind, std::string text) { notify(kind, std::move(text)); },
        .told = [this] { changes.notifyObservers(); },
    };
}

// Tag 5 belongs to sharing; a sheet with another tag is answered by the edit tools, so a new sheet
// made elsewhere needs its own branch before that call.
void ViewController::actionSheet(const Alert& sheet, int buttonIndex) {
    if (sheet.tag == 5) {  // the Instagram choice
        const ScreenChange change{changes};
        return renderAndShare_.instagramSheetClicked(buttonIndex);
    }
    editTools_.actionSheet(sheet, buttonIndex);
}

// With alwaysFilm the lookup filter is used even when no film is chosen, where makeFilmFilter
// would give the exposure step alone. If the lookup cannot be made, the error is told and
// makeFilmFilter takes its place.
void ViewController::showThroughFilm(const Image& image, bool alwaysFilm) {
    removeTargets(sourcePicture_, filter_);
    // Emptied so that the test further down can tell whether a lookup filter was made; otherwise
    // the old filter would pass for the new one.
    filter_.reset();
    if (alwaysFilm) {
        auto film = prismel::PrismelFilmLookupFilter::create(filmLook(), kChainExposure);
        if (film)
            filter_ = *film;
        else
            notify(Notice::Kind::Error, film.error());
    }
    if (!filter_) filter_ = makeFilmFilter();
    asInput(filter_)->setInputRotation(inputRotationForCode(rotationCode()), 0);
    filter_->forceProcessingAtSize(sizeCompressed());
    showThroughChain(image, previewView());
}

// isEditing_ stays set until finishEditSave clears it, so that pickedPhoto keeps the chosen film
// when the result arrives. Without the worker, the bake and the screen's update are both finished
// when this returns.
void ViewController::bakeOpenTool(EditToolPanel::ToolBake bake, bool onWorker) {
    isEditing_ = true;
    if (!onWorker) return finishEditSave(editSaveWork(session_, bake, device_, batchMode_));
    // The bake runs on the worker with a copy of the session and of the tool's settings; the
    // screen takes its result over when it is back on the main thread.
    auto result = std::make_shared<BakeResult>();
    HUD.showWhileExecuting(
        [session = session_, bake = std::move(bake), device = device_, batch = batchMode_, result]() mutable {
            *result = editSaveWork(std::move(session), bake, device, batch);
        },
        [this, result] { finishEditSave(std::move(*result)); });
}

// Bakes into its own copy of the session, with the grain handed back beside it. Unlike applyWork
// it makes the tiers whatever the status, because finishEditSave adopts the result in both cases
// and then has pickedPhoto skip building them.
ViewController::BakeResult ViewController::editSaveWork(EditSession session,
                                                        const EditToolPanel::ToolBake& bake,
                                                        const DeviceProfile& device, bool batch) {
    BakeResult result;
    result.status = EditToolPanel::bakeOpenTool(session, bake, result.grain);
    result.session = std::move(session);
    // The new working image's tiers are image work too: made here, off the main thread.
    result.tiers = PreviewPipeline::makeTiers(result.session, device, batch);
    return result;
}

void ViewController::finishEditSave(BakeResult result) {
    assertMainThread("An edit was baked");
    // A bake that brought no image keeps the photo as it was; the user is told.
    if (!result.status) notify(Notice::Kind::Error, result.status.error());
    adoptBake(result);
    // Tells the next pickedPhoto that the adopted tiers already belong to this image. That call
    // resets the flag as it reads it, so the photo after this one gets its own tiers; set without
    // such a call, it would leave a later photo with old ones.
    tiersBuilt_ = true;
    pickedPhoto();
    updatePreview();
    isEditing_ = false;
    // The panel closes; its change is told, then the screen's.
    editTools_.finishBake(std::move(result.grain));
}

void ViewController::transformWorkingImage(EditStep::Turn turn) {
    // Without this check an empty session would make pickedPhoto open the sample photo, and an
    // empty state would be kept for undo.
    if (session_.empty()) return;
    isEditing_ = true;
    EditState before = currentEditState();
    session_.turn(turn);
    keepForUndo(std::move(before));
    // The turn is made on the main thread and brings no ready tiers. tiersBuilt_ is therefore left
    // false, and pickedPhoto builds them from the turned image.
    pickedPhoto();
    updatePreview();
    isEditing_ = false;
    historyChanged.notifyObservers();
}

// ---------------------------------------------------------------------------------------------
// Slider

// The slider changes only the film picker's models, and the picker tells of them itself: a strength
// change is no change of the screen as a whole.
void ViewController::sliderTouchDown() { filterPercentLabel(); }

// Each move switches the Mood off again before the strength changes, so that the redraw which
// follows is a quick one.
void ViewController::sliderValueChanged(double value) {
    filterPercentLabel();
    filmPicker_.sliderValueChanged(value);
}

void ViewController::sliderTouchUp() {
    filterPercentLabelHide();
    filterMixSliderTouchUp();
}

void ViewController::stepStrength(int tenths) { filmPicker_.setStrength(tenths); }

void ViewController::filterPercentLabel() {
    // The drag is drawn without the costly Mood, which comes back on release.
    isMood_ = false;
    filmPicker_.sliderTouchDown();
}

// The cast cuts off the fraction: a slider at 7.9 sets strength 7, and only the very end of its
// range gives 10.
void ViewController::filterMixSlider() { filmPicker_.setStrength(static_cast<int>(filterSlider.value)); }

void ViewController::filterMixVC() { filmPicker_.sliderValueChanged(filterSlider.value); }

void ViewController::filterPercentLabelHide() { filmPicker_.sliderTouchUp(); }

// Brings back the Mood that the drag switched off, and redraws for it. Outside the Mood category,
// or with the Mood still on, nothing is drawn.
void ViewController::filterMixSliderTouchUp() {
    if (filterCategoryName() == kMoodCategory && !isMood_) {
        isMood_ = true;
        updatePreview();
    }
}

// ---------------------------------------------------------------------------------------------
// Screen start, guide, tabs

// Screen start shared by phones and tablets: the state reset, the slider, the start photo.
void ViewController::resetForStart() {
    // Strength is counted in tenths, so 10 is the full film, and the slider's range of 0 to 10
    // matches it. The choice is reset before pickedPhoto draws the first preview.
    filmPicker_.choose({kIdentityTable, kNoFilmCategory, 10});
    filterSlider.maximumValue = 10;
    filterSlider.minimumValue = 0;
    filterSlider.hidden = true;
    filterApplyButton.hidden = true;
    pickedPhoto();
}

// The start-up screen chosen in the settings, then the first-use guide.
void ViewController::requestStartScreen() {
    // A setting that was never stored reads as 0 and opens neither camera nor picker. The guide is
    // checked whichever start screen is chosen.
    const int launchScreen = app_.userDefaults().integerForKey(kLaunchbyDefaultKey).value_or(0);
    if (launchScreen == 2) request(ScreenRequest::StartWithCamera);
    if (launchScreen == 1) request(ScreenRequest::StartWithPhotoPicker);
    checkGuide();
}

void ViewController::viewDidLoad() {
    const ScreenChange change{changes};
    if (device_.isTablet()) {
        resetForStart();
        checkMoodRadius(sizeOriginal());
        requestStartScreen();
        return;
    }
    resetForStart();
    // Marks the first appearance on a phone, where viewWillAppear does the work that a tablet has
    // done above, such as setting the Mood radius.
    isLaunch_ = true;
    requestStartScreen();
}

void ViewController::viewWillAppear() {
    if (device_.isTablet()) {
        stabilizePrismel();
        return;
    }
    if (isLaunch_) {
        pickedPhoto();
        checkMoodRadius(sizeOriginal());
        isLaunch_ = false;
        // The shift adds to the present position, so it must happen once only, which isLaunch_
        // ensures. A random button at x 100 moves to 122 and places the favourite button at 188.
        buttonRandom.frame.x += 22;
        buttonFavorite.frame.x = buttonRandom.frame.x + 66;
    }
    stabilizePrismel();
    updatePreview();
}

void ViewController::viewDidAppear() {
    if (device_.isTablet()) return;
    if (device_.longerScreenSide() < 568) updatePreview();
    if (isLaunch_) {
        isLaunch_ = false;
        pickedPhoto();
        updatePreview();
    }
}

void ViewController::didBecomeActive() {
    const ScreenChange change{changes};
    preview_.originalHide();
    HUD.restartSpinner();
}

void ViewController::checkGuide() {
    const ScreenChange change{changes};
    // A missing key counts as 0, so the guide opens at each start until closeGuide has stored 1.
    if (app_.userDefaults().integerForKey(kLaunchGuideKey).value_or(0) == 0)
        openGuide();
    else
        filterSlider.alpha = 1;
}

void ViewController::openGuide() {
    const ScreenChange change{changes};
    buttonGuide.alpha = 0;
    buttonGuide.hidden = false;
    filterSlider.alpha = 0;
    filterApplyButton.alpha = 0;
    buttonSetting.alpha = 0;
    filterTableCategory.alpha = 0;
    menuBottomView.alpha = 0;
}

// Also called when a row is selected or a random film is taken, so those actions end the guide
// too, and each call writes the setting again. A failed save is told, but the controls come back
// all the same.
void ViewController::closeGuide() {
    const ScreenChange change{changes};
    app_.userDefaults().setInteger(1, kLaunchGuideKey);
    if (auto saved = app_.userDefaults().synchronize(); !saved)
        notify(Notice::Kind::Error, "The settings could not be saved: " + saved.error());
    buttonGuide.alpha = 0;
    filterSlider.alpha = 1;
    filterApplyButton.alpha = 1;
    buttonSetting.alpha = 1;
    filterTableCategory.alpha = 1;
    menuBottomView.alpha = 1;
}

// The pressed button is recognised by its address, so the caller must pass the controller's own
// member and not a copy. Everything is reset first and the pressed button marked afterwards,
// because it may be one of those just reset.
void ViewController::menuAction(Button& sender) {
    const ScreenChange change{changes};
    viewForFilter.hidden = true;
    viewForEdit.hidden = true;
    viewForSetting.hidden = true;
    buttonFilter.backgroundColor = Colour::grey(0.2);
    buttonEdit.backgroundColor = Colour::grey(0.2);
    buttonSetting.backgroundColor = Colour::clear();
    sender.backgroundColor = Colour::black();
    if (&sender == &buttonFilter) {
        viewForFilter.hidden = false;
        buttonRandom.hidden = false;
    } else if (&sender == &buttonEdit) {
        buttonFavorite.hidden = true;
        filterSlider.hidden = true;
        filterApplyButton.hidden = true;
        viewForEdit.hidden = false;
        buttonRandom.hidden = true;
    }
}

void ViewController::settingOpen() {
    settingViewController_ = std::make_shared<SettingViewController>(app_.userDefaults(), device_);
    settingViewController_->setDismissHandler([this] {
        settingViewController_.reset();
        request(ScreenRequest::DismissPresented);
    });
    settingViewController_->viewDidLoad();
    request(ScreenRequest::PresentSettings);
}

// ---------------------------------------------------------------------------------------------
// Strips

void ViewController::observeFilmPicker() {
    // Another film or strength: the preview follows (nothing is shown in batch use); the strip's
    // cells are drawn again when it shows other rows; Apply stands and goes with the slider.
    const auto redraw = [this] {
        if (!batchMode_) updatePreview();
    };
    // The observers are added once, from the constructor; a second call would add them again and
    // make each change draw twice. The picker tells of its changes while its own method still
    // runs, so state that the drawing reads, such as isMood_, has to be set before the picker is
    // called.
    filmPicker_.onFilmChanged.addObserver(redraw);
    filmPicker_.onStrengthChanged.addObserver(redraw);
    filmPicker_.onFilmsChanged.addObserver([this] { drawFilmCells(); });
    filmPicker_.onControlsChanged.addObserver([this] { filterApplyButton.hidden = filterSlider.hidden; });
    filmPicker_.errorHandler = [this](const std::string& error) { notify(Notice::Kind::Error, error); };
}

// Strips are told apart by address. One that is neither the categories nor the leaks is counted as
// the film strip.
int ViewController::numberOfRowsInSection(const Strip& strip, int) const {
    if (&strip == &filterTableCategory) return filmPicker_.categoryRowCount();
    if (&strip == &editTools_.leakTable) return editTools_.leakRowCount();
    return filmPicker_.filmRowCount();
}

std::string ViewController::filmNameForRow(int row) const { return filmPicker_.filmNameForRow(row); }

std::string ViewController::filmLabelForRow(int row) const { return filmPicker_.filmLabelForRow(row); }

bool ViewController::importLooks(const std::vector<std::filesystem::path>& files) {
    const ScreenChange change{changes};
    auto imported = importLookFiles(files);
    if (!imported) {
        notify(Notice::Kind::Error, "The looks were not imported: " + imported.error());
        return false;
    }
    reloadImportedLooks();
    notify(Notice::Kind::Information, imported->size() == 1
                                          ? "Imported the look \"" + imported->front().name + "\""
                                          : "Imported " + std::to_string(imported->size()) + " looks");
    return true;
}

bool ViewController::chosenFilmIsImportedLook() const { return filmPicker_.chosenFilmIsImportedLook(); }

void ViewController::removeChosenLook() {
    const ScreenChange change{changes};
    if (!chosenFilmIsImportedLook()) return;
    // The name is taken before the removal because the reload may change the chosen film, and the
    // closing message still needs it.
    const std::string name = importedLookDisplayName(filterPreviewName());
    if (auto removed = removeImportedLook(name); !removed) {
        notify(Notice::Kind::Error, "The look was not removed: " + removed.error());
        return;
    }
    reloadImportedLooks();
    notify(Notice::Kind::Information, "Removed the look \"" + name + "\"");
}

Expected<void> ViewController::exportChosenFilm(const std::filesystem::path& file) {
    const std::string& film = filterPreviewName();
    // With no film chosen the look is exported at full strength, whatever strength the choice
    // still holds.
    const int strength = film == kIdentityTable ? 10 : filmChoice().strength;
    auto look = filmLookFunction(film, strength);
    if (!look) return makeError(look.error());
    std::string ext = file.extension().string();
    // The extension is compared in lower case, so ".PNG" also gives an image, while another
    // extension, or none, gives cube text. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which a plain char may hold for letters beyond ASCII.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::uint8_t> bytes;
    if (ext == ".png") {
        auto png = encodePNG(haldImage(*look, 8));
        if (!png) return makeError(png.error());
        bytes = std::move(*png);
    } else {
        // A house film is titled by its file name up to the first dot, or by the whole name if it
        // has none. "Name.x.png" at strength 7 becomes "Name at strength 7"; at 10 nothing is
        // added.
        std::string title =
            isImportedLookName(film) ? importedLookDisplayName(film) : film.substr(0, film.find('.'));
        if (strength != 10) title += " at strength " + std::to_string(strength);
        const std::string text = cubeText(*look, 33, title);
        bytes.assign(text.begin(), text.end());
    }
    return writeFileAtomically(file, bytes);
}

void ViewController::reloadImportedLooks() {
    const ScreenChange change{changes};
    filmPicker_.reloadImportedLooks();
}

double ViewController::heightForRowAtIndexPath(const Strip& strip, int) const {
    return &strip == &filterTableCategory ? device_.categoryCellWidth() : device_.filmCellWidth();
}

CategoryCell& ViewController::categoryCellForRow(int row) {
    CategoryCell& cell = categoryCells_[row];
    cell.textLabel.text = filmPicker_.categoryText(row);
    cell.selectedBackgroundColor = kSelectionColour;
    return cell;
}

FilterCell& ViewController::filterCellForRow(int row) {
    FilterCell& cell = filterCells_[row];
    // The view is made on the row's first use and kept with the cell, so later reloads only draw
    // another film into it.
    if (!cell.thumbnailView) {
        const double side = device_.filmCellWidth();
        cell.thumbnailView = std::make_shared<PrismelView>(Size{side, side}, device_.screenScale());
    }
    cell.filterNumberLabel.text = filmLabelForRow(row);
    cell.selectedBackgroundColor = kSelectionColour;
    renderFilmCell(cell, row);
    return cell;
}

// Draws one thumbnail through picture, exposure, film lookup and view. In the Mood category a
// blur, and on some devices a saturation step, come between exposure and lookup. The lookup is
// made before the old chain is cut, so a film that fails leaves the cell's picture and the current
// chain alone.
void ViewController::renderFilmCell(FilterCell& cell, int row) {
    if (frameImageThumbnail().empty()) return;
    auto thumbnail = prismel::PrismelThumbnailLookupFilter::create(filmNameForRow(row));
    if (!thumbnail) {
        notify(Notice::Kind::Error, thumbnail.error());
        return;
    }
    removeTargets(sourcePicture_, filter_);
    sourcePicture_ = std::make_shared<PrismelPicture>(frameImageThumbnail());
    filter_ = *thumbnail;
    auto exposure = chainExposure();
    // A look file is shown as it renders: without the chain's exposure step.
    if (filterCategoryName() == kImportedCategory) exposure->setExposure(0.0);
    // Marks the end of the chain built so far. Each optional step attaches itself and moves the
    // mark on, so the lookup can be joined to it without knowing which steps were added.
    std::shared_ptr<PrismelOutput> last = exposure;
    sourcePicture_->addTarget(exposure);
    if (filterCategoryName() == kMoodCategory) {
        auto blur = std::make_shared<prismel::PrismelGaussianBlurFilter>();
        blur->setBlurRadiusInPixels(2.0);
        exposure->addTarget(blur);
        last = blur;
        if (device_.moodThumbnailSaturation()) {
            auto saturation = std::make_shared<prismel::PrismelSaturationFilter>();
            saturation->setSaturation(1.3);
            blur->addTarget(saturation);
            last = saturation;
        }
    }
    (*thumbnail)->setInputRotation(inputRotationForCode(rotationCode()), 0);
    (*thumbnail)->forceProcessingAtSize(cell.thumbnailView->sizeInPixels());
    last->addTarget(*thumbnail);
    (*thumbnail)->addTarget(cell.thumbnailView);
    (*thumbnail)->useNextFrameForImageCapture();
    // Started only when the chain is complete, with rotation and output size set, so that this one
    // run reaches the view.
    sourcePicture_->processImage();
    cell.thumbnailView->setFillMode(prismel::PrismelFillMode::aspectFill);
}

void ViewController::reloadFilmStrip() { filmPicker_.reloadFilms(); }

void ViewController::drawFilmCells() {
    if (batchMode_) return;
    for (int row = 0; row < filterTableFilter.rows; ++row) filterCellForRow(row);
    // The last thumbnail render is asynchronous; make sure its frame is drawn before the chain goes.
    prismel::dispatchSyncOnProcessingQueue([] {});
}


void ViewController::didSelectRowAtIndexPath(Strip& strip, int row) {
    const ScreenChange change{changes};
    closeGuide();
    if (&strip == &editTools_.leakTable) return editTools_.leakTableDidSelectRow(row);
    if (&strip == &filterTableCategory)
        selectCategory(row);
    else
        selectFilm(row);
}

void ViewController::selectCategory(int row) {
    filmPicker_.selectCategory(row);
    // Only the category without films ends the Mood at once. Going to another category leaves it
    // on, since the chosen film still shows; selectFilm decides anew with the next film.
    if (filterCategoryName() == kNoFilmCategory && isMood_) {
        isMood_ = false;
        updatePreview();
    }
}

void ViewController::selectFilm(int row) {
    const bool mood = filterCategoryName() == kMoodCategory;
    const FilmChoice before = filmChoice();
    const bool moodChanged = mood != isMood_;
    // Set before the picker is told, because its observers redraw at once and ask for the Mood
    // then; set afterwards, the new film would first be drawn with the old state. If the choice
    // comes out equal, the redraw for a changed Mood is made below instead.
    isMood_ = mood;
    filmPicker_.selectFilm(row);
    // The same film again draws only when the Mood changed with it.
    if (filmChoice() == before && moodChanged) updatePreview();
}

void ViewController::chooseFilm(const std::string& fileName, int strength) {
    const ScreenChange change{changes};
    // An empty file name means no film and becomes the identity table. The category shown stays as
    // it is.
    filmPicker_.choose({fileName.empty() ? kIdentityTable : fileName, filterCategoryName(), strength});
}

int ViewController::getRandomNumberBetween(int low, int high) const {
    return ardeno::getRandomNumberBetween(low, high);
}

void ViewController::randomFilter() {
    const ScreenChange change{changes};
    closeGuide();
    // Switched off while the picker chooses, so that the draw it triggers leaves out the costly
    // effect. If the film landed on is in the Mood category and the slider shows, the Mood is
    // switched on and drawn below.
    isMood_ = false;
    filmPicker_.randomFilter();
    const bool mood = filterCategoryName() == kMoodCategory && !filterSlider.hidden;
    if (mood != isMood_) {
        isMood_ = mood;
        updatePreview();
    }
}

void ViewController::markFavorite() {
    const ScreenChange change{changes};
    filmPicker_.markFavorite();
}

void ViewController::filterList() {
    listViewController_ = std::make_shared<ListViewController>(app_.userDefaults());
    listViewController_->setStoredListChangedHandler(
        [this](const std::string& key) { storedListDidChange(key); });
    BarButtonItem close;
    close.title = N_("Close");
    // dismissList destroys the list controller and this button with it, which is why press runs
    // the action from a copy.
    close.action = [this] { dismissList(); };
    listViewController_->navigationItem.leftBarButtonItem = close;
    listViewController_->viewDidLoad();
    request(ScreenRequest::PresentFilterList);
}

void ViewController::dismissList() {
    const ScreenChange change{changes};
    // The strip shows the category it highlights: the list's second entry, whatever it now is.
    ++filterTableCategory.reloads;
    filmPicker_.showCategory(1);
    filterTableCategory.scrolledToRow = 0;
    listViewController_.reset();
    request(ScreenRequest::DismissPresented);
}

void ViewController::storedListDidChange(const std::string& key) { filmPicker_.storedListDidChange(key); }

// ---------------------------------------------------------------------------------------------
// The Mood effect

int ViewController::moodSizeSetting() const {
    return app_.userDefaults().integerForKey(kResizeMoodMaxSizeKey).value_or(0);
}

// Two radii are kept: a fixed one for the preview, and one worked out from the given size and the
// stored setting, which the session uses for the full photo. A photo of another size needs this
// call again, or bakes go on using the former radius.
void ViewController::checkMoodRadius(prismel::Size size) {
    radiusPreview_ = kMoodPreviewRadius;
    session_.setMoodSizeSetting(moodSizeSetting());
    session_.setMoodRadius(moodRadiusForSize(size, moodSizeSetting()));
}

// Differs from blend77ratio only in the opacity; both start from the edit tools' leak image.
Image ViewController::blend28ratio() const {
    return moodGlowCopy(editTools_.leakImage(), kMoodSoftGlowOpacity);
}

Image ViewController::blend77ratio() const {
    return moodGlowCopy(editTools_.leakImage(), kMoodWideGlowOpacity);
}

// Fractions of a pixel are cut off, not rounded: 100.9 by 50.5 asks for 100 by 50.
Image ViewController::withImage(const Image& image, prismel::Size size) {
    return scaledImage(image, static_cast<int>(size.width), static_cast<int>(size.height));
}

// The effect is optional for showing a photo: if it fails, the image comes back unchanged and the
// reason is told. An empty image is returned before the effect is tried, so it causes no message.
Image ViewController::applyMoodEffect(const Image& image, float radius) {
    if (image.empty()) return image;
    auto mood = moodEffect(image, radius);
    if (!mood) {
        notify(Notice::Kind::Error, mood.error() + "; the photo is shown without it");
        return image;
    }
    return *mood;
}

Image ViewController::fullResolutionMood() {
    // The setting is read again because it may have changed since checkMoodRadius ran. If the
    // effect fails, the caller gets the working image without it.
    session_.setMoodSizeSetting(moodSizeSetting());
    auto mood = session_.moodImage();
    if (!mood) {
        notify(Notice::Kind::Error, mood.error());
        return session_.workingImage();
    }
    return *mood;
}

}  // namespace ardeno
