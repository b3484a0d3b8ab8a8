// The editor screen: one opened photo in three tiers (the working image every edit is baked into,
// the preview tier, the thumbnail tier), its film preview, the strength slider, apply, the
// original view, the film strips, the first-use guide and the menu tabs. Phones and tablets are
// device profiles of this one controller; a window crossing between them switches the profile in
// place (setDeviceProfile).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelFilter.h"
#include "app/AppDelegate.h"
#include "app/CropTool.h"
#include "app/DeviceProfile.h"
#include "app/EditHistory.h"
#include "app/EditSession.h"
#include "app/EditTools.h"
#include "app/FilmPicker.h"
#include "app/ImportedLooks.h"
#include "app/ProgressOverlay.h"
#include "app/RenderAndShare.h"
#include "app/Sharing.h"
#include "app/Widgets.h"
#include "platform/ImageProperties.h"
#include "platform/Location.h"
#include "platform/PhotoLibrary.h"

namespace ardeno {

class ListViewController;
class SettingViewController;

// A film strip cell: its number and the live thumbnail view the engine draws into.
struct FilterCell {
    Label filterNumberLabel;
    std::shared_ptr<prismel::PrismelView> thumbnailView;
    Colour selectedBackgroundColor;
};

struct CategoryCell {
    Label textLabel;
    Colour selectedBackgroundColor;
};

// What the screen asks its front end to do: present or dismiss a screen, open the picker.
enum class ScreenRequest {
    UseCamera,
    UseVideo,
    PresentSettings,
    PresentFilterList,
    DismissPresented,
    OpenSettingsPage,
    OpenPhotoPicker,
    OpenCameraScreen,
    PushConfirmation,
};

// A photo handed over by a picker: the decoded file (pixels as stored, tagged with the file's
// orientation), where it came from, and its library reference.
struct PickedMedia {
    Image image;
    bool fromCamera = false;
    std::string referenceURL;  // file:// URI of the picked file or library asset
};

class ViewController : public LocationManagerDelegate {
protected:
    // The editor's film choice and strips; first, as the widget models below are its own.
    FilmPicker filmPicker_;

public:
    ViewController(AppDelegate& app, DeviceProfile device);
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Screen start.
    // Phones and tablets start differently: a tablet skips the phone's first-appearance steps.
    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear();
    void didBecomeActive();

    // The opened photo.
    void pickedPhoto();
    // Redraws the preview from the current choice without waiting for it: the frame is drawn on
    // the processing queue and presented through the preview view. A change while a frame is being
    // drawn is kept as the one next frame (the newest choice wins; frames are never queued).
    void updatePreview();
    // Waits until the preview shows the newest choice: the frame being drawn and the one due after
    // it. Main thread; for code that must see the frame (tests, a read-back) and before the preview
    // is drawn another way.
    void finishPendingPreview();
    // Whether a preview frame is being drawn or due.
    bool previewRefreshPending() const;
    void stabilizePrismel();
    void applyFilter();
    void applyFilterAction();
    // Shows the original, drawn again at the original view's size now (the window may have been
    // resized since the photo was opened).
    void originalShow();
    void originalHide() { originalViewHidden_ = true; }

    // Switches the screen to another device profile in place (a window crossing between the phone
    // and the tablet layout): the preview and thumbnail tiers are made again at the new sizes, the
    // strips' cells drawn again, and the panels' models laid out for the new screen. The photo, its
    // history, the film choice and strength, an open tool or crop, the render panel and the
    // services stay. Main thread, while no task runs (a task's worker owns the tiers).
    void setDeviceProfile(DeviceProfile device);

    // The strength slider's events, each running its bound handlers in order.
    void sliderTouchDown();
    void sliderValueChanged(double value);
    void sliderTouchUp();
    void filterPercentLabel();
    void filterMixSlider();
    void filterMixVC();
    void filterPercentLabelHide();
    void filterMixSliderTouchUp();
    // One whole step of the slider (a key, the wheel): the strength set and drawn once, the Mood
    // left as it is.
    void stepStrength(int tenths);

    // Guide, tabs, settings.
    void checkGuide();
    void openGuide();
    void closeGuide();
    void menuAction(Button& sender);
    void settingOpen();
    void settingClose() {}

    // Strips: the category strip and the film strip (rows are 0-based).
    int numberOfSectionsInTableView(const Strip&) const { return 1; }
    int numberOfRowsInSection(const Strip& strip, int section = 0) const;
    double heightForRowAtIndexPath(const Strip& strip, int row) const;
    void didSelectRowAtIndexPath(Strip& strip, int row);
    CategoryCell& categoryCellForRow(int row);
    FilterCell& filterCellForRow(int row);
    void reloadFilmStrip();
    // The film name and the label of a film strip row in the category shown.
    std::string filmNameForRow(int row) const;
    std::string filmLabelForRow(int row) const;
    // Reads the looks folder again (after an import or a removal): the "Imported" category follows,
    // and a chosen look that has gone leaves the photo without a film.
    void reloadImportedLooks();
    const std::vector<ImportedLook>& importedLooks() const { return filmPicker_.importedLooks(); }
    // Imports look files (.cube, Hald CLUT PNGs) into the user's looks, all of them or, when one is
    // bad, none; the result is a notice either way. Returns whether they were imported.
    bool importLooks(const std::vector<std::filesystem::path>& files);
    // Whether the chosen film is an imported look, which can be removed.
    bool chosenFilmIsImportedLook() const;
    // Removes the chosen imported look from the user's looks; the photo is then without a film.
    void removeChosenLook();
    // Writes the chosen film at its strength as a look file: a Hald CLUT (level 8) for a name
    // ending in ".png", else a .cube (33 nodes). Replaces the file (the chooser asked).
    Expected<void> exportChosenFilm(const std::filesystem::path& file);
    void randomFilter();
    void markFavorite();
    void filterList();
    void dismissList();
    // The filter list screen filterList() presents, wired so that every list it or its favourites
    // screen stores reaches storedListDidChange at once; empty when it is not shown.
    const std::shared_ptr<ListViewController>& listViewController() const { return listViewController_; }
    // A stored list ("FilterList", "Favorite") changed: the strips and the favourite button follow.
    void storedListDidChange(const std::string& key);
    // The settings screen settingOpen() presents; empty when it is not shown.
    const std::shared_ptr<SettingViewController>& settingViewController() const {
        return settingViewController_;
    }
    int getRandomNumberBetween(int low, int high) const;

    // The Mood effect.
    void checkMoodRadius(prismel::Size size);
    Image applyMoodEffect(const Image& image, float radius);
    // The working image through the Mood effect at full resolution, or scaled to a 2048-pixel
    // long side when "ResizeMoodMaxSize" is 0; the working image itself when it cannot be drawn.
    Image fullResolutionMood();
    // leakImage at opacity 0.28 and 0.55 on transparent canvases of its size (scale 1).
    Image blend28ratio() const;
    Image blend77ratio() const;
    // The image stretched upright into a canvas of exactly that size.
    static Image withImage(const Image& image, prismel::Size size);
    // The overlay; after a grain bake, the grain texture stretched to the working image, made the
    // first time it is asked for (the editor itself never draws it again).
    const Image& leakImage() const;

    // --- Import, location, render and save ---
    // Opens a file the way the picker hands one over: decode, properties, take over, confirm.
    Expected<void> openPhotoFile(const std::filesystem::path& path);
    // Why the photo last opened by openPhotoFile may be damaged (empty when it decoded cleanly).
    const std::string& photoDecodeWarning() const { return photoDecodeWarning_; }
    void useVideo();
    void useCamera();
    void imagePickerController(const PickedMedia& info);
    // The confirmation step's "Select" button.
    void selectConfirmedPhoto() { pickedPhoto(); }
    void locationManager(LocationService& manager, const Location& newLocation,
                         const std::optional<Location>& oldLocation) override;
    void alertView(const Alert& alert, int buttonIndex);
    // --- Save, the render panel and the shares (RenderAndShare) ---
    // The save button: the photo saved to the library under the progress overlay; the panel then
    // comes up with the shares.
    void savePhoto() { renderAndShare_.savePhoto(); }
    // The same Save at once, on the main thread.
    RenderOutcome savePhotoAction() { return renderAndShare_.savePhotoAction(); }
    // What a Save takes: a copy of the photo being edited with the film and Mood chosen now.
    Expected<SaveInput> saveInput();
    // A Save's render without its files: Mood, film chain, metadata, orientation restore.
    Expected<RenderedPhoto> renderPhoto();
    // The render panel's close button: the panel goes and the film controls it covered come back.
    void closeRender();
    RenderAndShare& renderAndShare() { return renderAndShare_; }
    const RenderAndShare& renderAndShare() const { return renderAndShare_; }
    void setPhotoLibrary(std::shared_ptr<PhotoLibrary> library) {
        renderAndShare_.setPhotoLibrary(std::move(library));
    }
    void setLocationService(std::shared_ptr<LocationService> service);
    // Batch use (the command line): no preview view, original view or strip thumbnails are drawn.
    void setBatchMode(bool batch) { batchMode_ = batch; }
    // Chooses a film by its table's file name ("TLVN_03.jpg"; "LKUP.png" for none) at a strength in
    // tenths, as a tap in the film strip and a slider release would.
    void chooseFilm(const std::string& fileName, int strength);
    const PropertyDictionary& metadata() const { return metadata_; }
    void setMetadata(PropertyDictionary m) { metadata_ = std::move(m); }
    const PropertyDictionary& gpsdata() const { return gpsdata_; }
    ImageOrientation originalOrientation() const { return session_.originalOrientation(); }
    bool isCamera() const { return isCamera_; }
    // The confirmation screen's image (the picked photo as JPEG at quality 0.7, decoded again).
    const Image& confirmationImage() const { return confirmationImage_; }

    // The film choice and its strips (the models below are the picker's).
    FilmPicker& filmPicker() { return filmPicker_; }
    const FilmChoice& filmChoice() const { return filmPicker_.choice(); }

    // Widgets and state, for the front end and tests.
    Slider& filterSlider = filmPicker_.slider;
    Label& filterPercent = filmPicker_.percent;
    Button& buttonFavorite = filmPicker_.favorite;
    Button& buttonRandom = filmPicker_.random;
    Strip& filterTableCategory = filmPicker_.categories;
    Strip& filterTableFilter = filmPicker_.films;
    Button filterApplyButton, originalButton, buttonGuide, buttonSetting, buttonRender, buttonCamera,
        buttonOpen, buttonFilter, buttonEdit;
    Panel viewForFilter, viewForEdit, viewForSetting, menuBottomView, containerView;
    ProgressOverlay HUD;
    std::optional<Alert> presentedAlert;

    const std::shared_ptr<prismel::PrismelView>& previewView() const { return previewView_; }
    const std::shared_ptr<prismel::PrismelView>& originalView() const { return originalView_; }
    bool originalViewHidden() const { return originalViewHidden_; }

    const Image& frameImageResize() const { return session_.workingImage(); }
    void setFrameImageResize(Image image) { session_.setWorkingImage(std::move(image)); }
    // The photo being edited, its film and its edits.
    const EditSession& session() const { return session_; }
    const Image& frameImagePreview() const { return frameImagePreview_; }
    // Where the photo being edited came from (a file:// URI); empty for the sample photo.
    const std::string& photoURL() const { return videoURL_; }
    const Image& frameImageThumbnail() const { return frameImageThumbnail_; }
    prismel::Size sizeOriginal() const { return sizeOriginal_; }
    prismel::Size sizeCompressed() const { return sizeCompressed_; }
    int isRotate() const { return isRotate_; }
    const std::string& filterPreviewName() const { return filmPicker_.choice().film; }
    const std::string& filterCategoryName() const { return filmPicker_.shownCategory(); }
    bool isMood() const { return isMood_; }
    void setIsMood(bool v) { isMood_ = v; }
    bool isEditing() const { return isEditing_; }
    void setIsEditing(bool v) { isEditing_ = v; }
    float radiusPreview() const { return radiusPreview_; }
    float radiusOriginal() const { return session_.moodRadius(); }
    int marginHeightForiPhoneX() const { return marginHeightForiPhoneX_; }
    const DeviceProfile& device() const { return device_; }
    AppDelegate& app() const { return app_; }

    // What changed, told on the main thread once the operation that changed it has ended.
    // notices: a notice was posted. changes: the film choice, the strips or the screen's own
    // controls (original, guide, tabs, camera, the presented alert). toolChanged: an edit tool or
    // the crop opened, closed, or its value, list or box moved. historyChanged: what can be undone
    // or redone. The render panel tells of its own changes (renderAndShare().changes).
    // The progress overlay tells of a task's start and end (HUD.busyChanged).
    NoticeBoard notices;
    Observable changes;
    Observable toolChanged;
    Observable historyChanged;

    // Requests a front end carries out (open the picker, present a screen, …), in order, always on
    // the main thread.
    void setRequestHandler(std::function<void(ScreenRequest)> handler) {
        requestHandler_ = std::move(handler);
    }
    // Whether a camera can be opened (PhotoViewController::isCameraAvailable); without one the
    // camera button hides and the open and save buttons take its room.
    void setCameraAvailable(bool available);

    // --- Undo, redo and unsaved edits (EditUndo.cpp) ---
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // The working image before (after) the last baked step undone (redone); the film chosen stays.
    void undo();
    void redo();
    // Whether the edit shown differs from what was last saved or opened: steps baked, undone or
    // redone since, or a film chosen that the saved photo does not have.
    bool hasUnsavedEdits() const;
    const EditHistory& history() const { return history_; }
    void setHistoryBudget(std::size_t bytes) { history_ = EditHistory(bytes); }
    // Saves ended so far, and whether the last one saved the photo.
    std::uint64_t rendersFinished() const { return renderAndShare_.rendersFinished(); }
    bool lastRenderSaved() const { return renderAndShare_.lastRenderSaved(); }

    // --- Edit tools, overlays and crop ---
    // (implemented in EditTools.cpp, OverlayPreview.cpp and CropTool.cpp)
    // Sets the edit widgets' starting state: panel closed, tool controls hidden.
    void editToolsDidLoad();
    // A tool button of the Edit tab opens its tool (the light leaks first ask for a set).
    void editOpen(Button& sender);
    // The choice sheet's button with that index (its actions in order; the last is "Cancel").
    void actionSheet(const Alert& sheet, int buttonIndex);
    // The tool slider: every value change rewrites the value label; release re-renders the preview.
    void editSliderValueChanged(double value);
    void editSliderVC();
    void editSliderAction();
    // Confirm bakes the tool into the working image under the progress overlay; cancel drops it.
    void editSave();
    void editSaveAction();
    void editClose();
    // Rotate & Flip: the working image turned a quarter clockwise or mirrored, at once.
    void rotate90Action();
    void rotateFlipHAction();
    void rotateFlipVAction();
    // The preview through the film alone (always the film lookup filter).
    void resetEditValue();
    // The overlay at the slider's opacity (v / 10) on a transparent canvas of its size.
    Image leakImageByApplyingAlpha() const;
    // The overlay list: its rows, a row's thumbnail, choosing a row (through didSelectRowAtIndexPath).
    int leakRowCount() const;
    ResourceName leakCellForRow(int row) const;
    void leakTableDidSelectRow(int row);
    // The preview tier blended with the overlay, then the film, into the preview view.
    void leakPreview();
    void leakRotateAction();
    void leakFlipHAction();
    void leakFlipVAction();
    void setLeakImage(Image image) {
        assertMainThread("The overlay changed");
        leakImage_ = std::move(image);
        leakImageStretch_ = {};
    }
    int editTool() const { return editTool_; }
    int leakNumber() const { return leakNumber_; }
    // The crop tool: the box over the photo, the square's gestures and the dimming mask.
    void openCropTool();
    void updateCropGrid();
    void panCircleView(const PanGesture& gesture);
    void panGridView(const PanGesture& gesture);
    // The crop's bake: the working image cut to a region in unit coordinates (within 0 to 1).
    void cropWorkingImageTo(const prismel::Rect& region);

    Button editButtonExposure, editButtonBrightness, editButtonContrast, editButtonSaturation,
        editButtonVignette, editButtonGrain, editButtonRotateFlip, editButtonCrop, editButtonSharpen,
        editButtonTemperature, editButtonHighlights, editButtonShadows, editButtonLeak, editButtonLeak2,
        editButtonDustScratch;
    SlidingPanel editView;
    Panel menuView;
    Slider editSlider;
    Label editLabelName, editLabelPercent;
    Button editConfirm, editCancel, rotate90, rotateFlipH, rotateFlipV;
    TaggedStrip leakTable;
    Button leakRotate90, leakFlipH, leakFlipV;
    Panel cropBottomView, cropBackground, cropGrid;
    std::array<CropHandle, 4> cropHandles;
    CropMaskPath mask;
    // --- end of edit tools, overlays and crop ---

protected:
    // --- Undo, redo and unsaved edits ---
    EditState currentEditState() const { return {session_.workingImage(), session_.edits()}; }
    // After a bake: `before` becomes undoable when the step changed the working image. Main thread.
    void keepForUndo(EditState before);
    void restoreEditState(EditState state);
    // The film look a save would draw over the working image ("" for none).
    std::string chosenLook() const;
    void markSaved();
    // A photo opened: nothing to undo, nothing unsaved.
    void startHistory();
    EditHistory history_;
    std::uint64_t editGeneration_ = 0, savedGeneration_ = 0;
    std::string savedLook_;
    bool historyShortenedSaid_ = false;

    // --- Edit tools, overlays and crop ---
    // The overlay the blends take: the texture itself at 10, its opacity copy below.
    Image overlayAtSliderOpacity() const;
    // Exposure −0.1 and the film (the exposure alone for no film) from an image into the preview.
    void editPreviewTail(const Image& image, bool alwaysFilm = false);
    void grainPreview();
    bool loadLeakImage(const ResourceName& name);
    void showOverlayTool(int code, const std::string& name, const ResourceName& texture);
    void slideEditView(bool open, double seconds);
    void transformWorkingImage(EditStep::Turn turn);
    int editTool_ = 0;
    int leakNumber_ = 0;
    bool gridPanInside_ = false;
    Rect gridPanStart_;
    // --- end of edit tools, overlays and crop ---

    // Preview and thumbnail tiers of the working image (steps shared by pickedPhoto and apply):
    // made from a copy of the session anywhere, taken over on the main thread.
    struct Tiers {
        Image preview, thumbnail;
        prismel::Size sizeOriginal, sizeCompressed;
        int isRotate = 2;
    };
    static Tiers makeTiers(const EditSession& session, const DeviceProfile& device, bool batch);
    void adoptTiers(Tiers tiers);
    void buildTiers() { adoptTiers(makeTiers(session_, device_, batchMode_)); }
    // The filter of a chain: the exposure −0.1 and the film lookup group in one pass, or the exposure
    // alone for no film.
    std::shared_ptr<prismel::PrismelOutput> makeFilmFilter();
    // The look of the editor's film choice.
    prismel::PrismelFilmLook filmLook() const { return filmPicker_.choice().look(); }
    // The picker's changes: the preview, the strip's cells and Apply follow.
    void observeFilmPicker();
    void drawFilmCells();
    // Tells the screen's observers of an operation's changes when the operation ends (and a
    // second signal's observers first, when the operation changed what it tells of too).
    struct ScreenChange {
        Observable& screen;
        Observable* also = nullptr;
        ~ScreenChange() {
            if (also) also->notifyObservers();
            screen.notifyObservers();
        }
    };
    // historyChanged told on the main thread, from wherever the history changed (a bake's worker).
    void tellHistoryChanged();

    void request(ScreenRequest r);
    // A notice for the user; posted to the main queue when raised on a worker.
    void notify(Notice::Kind kind, std::string text);
    // A worker's bake: what it gives back for the main thread to take over. The worker runs on a
    // copy of the session and touches no model.
    struct BakeResult {
        Expected<void> status;
        EditSession session;  // the step baked in (as it was when the bake failed)
        Tiers tiers;
        // A grain bake: the texture, stretched to this size when first read as the overlay.
        std::optional<std::pair<Image, prismel::Size>> grain;
    };
    // The open tool's bake as its worker takes it, read from the tool's widgets on the main thread.
    struct ToolBake {
        int code = 0;
        double value = 0;
        Image overlay;
        int row = 0;
        std::optional<prismel::Rect> cropRegion;
    };
    // The session apply bakes: the film, the Mood and its size setting chosen now.
    EditSession applyInput();
    // The bake of apply (worker side) and the screen's changes after it (main thread).
    static BakeResult applyWork(EditSession session, const DeviceProfile& device, bool batch);
    void finishApply(BakeResult result);
    // The bake of the open edit tool (worker side) and the screen's changes after it (main thread).
    ToolBake openToolBake() const;
    static BakeResult editSaveWork(EditSession session, const ToolBake& bake, const DeviceProfile& device,
                                   bool batch);
    static Expected<void> bakeOpenTool(EditSession& session, const ToolBake& bake,
                                       std::optional<std::pair<Image, prismel::Size>>& grain);
    void finishEditSave(BakeResult result);
    // The baked session and its tiers taken over, the step it replaced kept for undo.
    void adoptBake(BakeResult& result);
    // What the render and share piece asks of this screen, and the screen's controls after a Save.
    RenderAndShare::Host renderAndShareHost();
    void finishSave(const RenderOutcome& outcome);
    // The "ResizeMoodMaxSize" setting as stored now.
    int moodSizeSetting() const;
    void renderFilmCell(FilterCell& cell, int row);
    void selectFilm(int row);
    void selectCategory(int row);
    void hideFilmControls();
    void resetForStart();
    // The preview refresh: the request for the current choice, its dispatch to the processing
    // queue, and its end back on the main thread.
    struct PreviewChain;
    struct PreviewRequest;
    PreviewRequest previewRequest();
    // Notices about frames drawn since the last call (the film of a frame could not be loaded).
    void reportPreviewErrors();
    // Waits for the frame in flight and drops the one due: the preview is about to be drawn
    // another way, which is newer than both.
    void settlePreview();
    // input → filter_ (the exposure −0.1 included) → view (fill mode 1), drawn and waited for.
    void showThroughChain(const Image& input, const std::shared_ptr<prismel::PrismelView>& view);
    // After the upright render: a camera pick opens at once, a library pick is confirmed first.
    void finishPick();
    void requestStartScreen();

    AppDelegate& app_;
    DeviceProfile device_;
    EditSession session_;
    Image frameImagePreview_, frameImageThumbnail_;
    // The overlay, and the size it is still to be stretched to when first read (zero: as it is).
    mutable Image leakImage_;
    mutable prismel::Size leakImageStretch_;
    prismel::Size sizeOriginal_, sizeCompressed_;
    int isRotate_ = 2;
    bool isMood_ = false;
    float radiusPreview_ = 1.05f;
    bool isEditing_ = false;
    bool isLaunch_ = false;
    bool tiersBuilt_ = false;  // the tiers of the working image are made already (by a worker's bake)
    std::uint64_t tiersGeneration_ = 0;  // changes whenever the preview tier is made again
    int marginHeightForiPhoneX_ = 0;
    std::shared_ptr<prismel::PrismelPicture> sourcePicture_;
    std::shared_ptr<prismel::PrismelOutput> filter_;
    std::shared_ptr<prismel::PrismelView> previewView_, originalView_;
    // Where open and save stood before a missing camera's room was given to them.
    std::optional<std::pair<Rect, Rect>> framesBesideCamera_;
    Image originalSource_;  // what the original view shows, and its rotation code
    int originalRotate_ = 2;
    // The preview refresh: the chain kept on the processing queue with the frame in flight and the
    // one due after it; the Mood image of the preview tier, made once per input.
    std::shared_ptr<PreviewChain> previewChain_;
    std::optional<std::pair<std::tuple<std::uint64_t, float>, Image>> previewMood_;
    // Notices of frames that end after the screen has gone are dropped.
    std::shared_ptr<char> previewAlive_ = std::make_shared<char>();
    std::shared_ptr<char> historyAlive_ = std::make_shared<char>();
    bool originalViewHidden_ = true;
    std::map<int, FilterCell> filterCells_;
    std::map<int, CategoryCell> categoryCells_;
    std::function<void(ScreenRequest)> requestHandler_;

    PropertyDictionary metadata_, gpsdata_;
    bool isCamera_ = false;
    std::string videoURL_;
    std::string photoDecodeWarning_;
    Image confirmationImage_;
    std::shared_ptr<LocationService> locationManager_;
    bool batchMode_ = false;
    std::shared_ptr<ListViewController> listViewController_;
    std::shared_ptr<SettingViewController> settingViewController_;

    // Declared last: made when the rest of the screen is, gone before it.
    RenderAndShare renderAndShare_;
};

// The tablet editor's established name: the same controller, on a tablet profile.
using iPadViewController = ViewController;

}  // namespace ardeno
