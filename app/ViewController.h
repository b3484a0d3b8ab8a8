// The editor screen: one opened photo (the working image every edit is baked into), the strength
// slider, apply, the film strips, the first-use guide and the menu tabs. Its pieces with a job of
// their own each own their models and signal: the preview and thumbnail tiers with the preview and
// original views (PreviewPipeline), the film choice and strips (FilmPicker), the edit tools
// (EditToolPanel), the crop (CropTool), and the Save with the shares (RenderAndShare); the
// screen answers what they ask of it (their Host) and bakes on copies of its session. Phones and
// tablets are device profiles of this one controller; a window crossing between them switches the
// profile in place (setDeviceProfile).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelFilter.h"
#include "app/AppDelegate.h"
#include "app/CropTool.h"
#include "app/DeviceProfile.h"
#include "app/EditHistory.h"
#include "app/EditSession.h"
#include "app/EditToolPanel.h"
#include "app/FilmPicker.h"
#include "app/ImportedLooks.h"
#include "app/PreviewPipeline.h"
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

// What the screen asks its front end to do: present or dismiss a screen, open the picker. The two
// StartWith requests come from the start-up screen chosen in the settings: the front end answers
// with openCamera or openPhotoPicker once it can show what they open.
enum class ScreenRequest {
    StartWithCamera,
    StartWithPhotoPicker,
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
    // The preview pipeline's refresh (PreviewPipeline): the newest choice drawn without waiting,
    // waited for, and whether a frame is being drawn or due.
    void updatePreview() { preview_.updatePreview(); }
    void finishPendingPreview() { preview_.finishPendingPreview(); }
    bool previewRefreshPending() const { return preview_.refreshPending(); }
    void stabilizePrismel();
    void applyFilter();
    void applyFilterAction();
    // The original view (PreviewPipeline).
    void originalShow() { preview_.originalShow(); }
    void originalHide() { preview_.originalHide(); }

    // Switches the screen to another device profile in place (a window crossing between the phone
    // and the tablet layout): the preview and thumbnail tiers are made again at the new sizes, the
    // strips' cells drawn again, and the panels' models laid out for the new screen. The photo, its
    // history, the film choice and strength, an open tool or crop, the render panel and the
    // services stay. Main thread, while no task runs (a task's worker owns the tiers).
    void setDeviceProfile(DeviceProfile device);

    // The strength slider's events, each running its bound handlers in order. They change the
    // film picker's models alone, and only the picker's signals tell of them.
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
    // The edit tools' overlay at opacity 0.28 and 0.55 on transparent canvases of its size (scale 1).
    Image blend28ratio() const;
    Image blend77ratio() const;
    // The image stretched upright into a canvas of exactly that size.
    static Image withImage(const Image& image, prismel::Size size);

    // --- Import, location, render and save ---
    // Opens a file the way the picker hands one over: decode, properties, take over, confirm.
    Expected<void> openPhotoFile(const std::filesystem::path& path);
    // Why the photo last opened by openPhotoFile may be damaged (empty when it decoded cleanly).
    const std::string& photoDecodeWarning() const { return photoDecodeWarning_; }
    // The photo picker, once the library may be read (else an alert says why it may not).
    void openPhotoPicker();
    // The camera screen.
    void openCamera();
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

    // The preview and thumbnail tiers and the preview and original views.
    const std::shared_ptr<prismel::PrismelView>& previewView() const { return preview_.previewView(); }
    const std::shared_ptr<prismel::PrismelView>& originalView() const { return preview_.originalView(); }
    bool originalViewHidden() const { return preview_.originalViewHidden(); }

    const Image& frameImageResize() const { return session_.workingImage(); }
    void setFrameImageResize(Image image) { session_.setWorkingImage(std::move(image)); }
    // The photo being edited, its film and its edits.
    const EditSession& session() const { return session_; }
    const Image& frameImagePreview() const { return preview_.previewTier(); }
    // Where the photo being edited came from (a file:// URI); empty for the sample photo.
    const std::string& photoURL() const { return videoURL_; }
    const Image& frameImageThumbnail() const { return preview_.thumbnailTier(); }
    prismel::Size sizeOriginal() const { return preview_.sizeOriginal(); }
    prismel::Size sizeCompressed() const { return preview_.sizeCompressed(); }
    int rotationCode() const { return preview_.rotationCode(); }
    const std::string& filterPreviewName() const { return filmPicker_.choice().film; }
    const std::string& filterCategoryName() const { return filmPicker_.shownCategory(); }
    bool isMood() const { return isMood_; }
    void setIsMood(bool v) { isMood_ = v; }
    // True while a bake, a turn or an undo runs: the photo stays, with the film chosen on it.
    bool isEditing() const { return isEditing_; }
    void setIsEditing(bool v) { isEditing_ = v; }
    float radiusPreview() const { return radiusPreview_; }
    float radiusOriginal() const { return session_.moodRadius(); }
    const DeviceProfile& device() const { return device_; }
    AppDelegate& app() const { return app_; }

    // What changed, told on the main thread once the operation that changed it has ended.
    // notices: a notice was posted. changes: an operation of the screen ended that changed its own
    // controls (original, guide, tabs, camera, the presented alert) or wrote film models itself;
    // the film choice, the strength, the strips and the film controls as the film picker changes
    // them are told by filmPicker()'s signals alone (a strength change tells only those).
    // historyChanged: what can be undone or redone. The edit tools, the crop and the render panel
    // tell of their own changes (editTools().changed, cropTool().changed, renderAndShare().changes);
    // the screen's changes follow theirs. The progress overlay tells of a task's start and end
    // (HUD.busyChanged).
    NoticeBoard notices;
    Observable changes;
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

    // --- Edit tools, overlays and crop (EditToolPanel, CropTool) ---
    EditToolPanel& editTools() { return editTools_; }
    const EditToolPanel& editTools() const { return editTools_; }
    CropTool& cropTool() { return cropTool_; }
    const CropTool& cropTool() const { return cropTool_; }
    // The choice sheet's button with that index: the Instagram sheet (tag 5) and the light-leak
    // sheet (tag 20).
    void actionSheet(const Alert& sheet, int buttonIndex);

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

    // --- Edit tools and crop ---
    // What the tool panel and the crop ask of the screen.
    EditToolPanel::Host editToolsHost();
    CropTool::Host cropToolHost();
    // Exposure −0.1 and the film (the exposure alone for no film) from an image into the preview.
    void showThroughFilm(const Image& image, bool alwaysFilm);
    // The tool panel's bake: on the progress overlay's worker, or at once.
    void bakeOpenTool(EditToolPanel::ToolBake bake, bool onWorker);
    void transformWorkingImage(EditStep::Turn turn);

    // What the preview pipeline asks of the screen.
    PreviewPipeline::Host previewHost();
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
        PreviewPipeline::Tiers tiers;
        // A grain bake: the texture, stretched to this size when first read as the overlay.
        EditToolPanel::GrainTexture grain;
    };
    // The session apply bakes: the film, the Mood and its size setting chosen now.
    EditSession applyInput();
    // The bake of apply (worker side) and the screen's changes after it (main thread).
    static BakeResult applyWork(EditSession session, const DeviceProfile& device, bool batch);
    void finishApply(BakeResult result);
    // The bake of the open edit tool (worker side) and the screen's changes after it (main thread).
    static BakeResult editSaveWork(EditSession session, const EditToolPanel::ToolBake& bake,
                                   const DeviceProfile& device, bool batch);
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
    void resetForStart();
    // input → filter_ (the exposure −0.1 included) → view (fill mode 1), drawn and waited for.
    void showThroughChain(const Image& input, const std::shared_ptr<prismel::PrismelView>& view) {
        sourcePicture_ = preview_.showThroughChain(input, filter_, view);
    }
    // After the upright render: a camera pick opens at once, a library pick is confirmed first.
    void finishPick();
    void requestStartScreen();

    AppDelegate& app_;
    DeviceProfile device_;
    EditSession session_;
    // The tiers, the preview and original views and the preview refresh; sized by device_.
    PreviewPipeline preview_;
    bool isMood_ = false;
    float radiusPreview_ = 1.05f;
    bool isEditing_ = false;
    bool isLaunch_ = false;
    bool tiersBuilt_ = false;  // the tiers of the working image are made already (by a worker's bake)
    std::shared_ptr<prismel::PrismelPicture> sourcePicture_;
    std::shared_ptr<prismel::PrismelOutput> filter_;
    // Where open and save stood before a missing camera's room was given to them.
    std::optional<std::pair<Rect, Rect>> framesBesideCamera_;
    std::shared_ptr<char> historyAlive_ = std::make_shared<char>();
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
    CropTool cropTool_;
    EditToolPanel editTools_;
    RenderAndShare renderAndShare_;
};

// The tablet editor's established name: the same controller, on a tablet profile.
using iPadViewController = ViewController;

}  // namespace ardeno
