// Replacing the editor screen by one of another device profile without losing the photo: the old
// screen gives its state, the new one takes it over instead of running its start steps.
#include "PrismelExposureFilter.h"
#include "app/FilmCatalogue.h"
#include "app/Orientation.h"
#include "app/ViewController.h"

namespace ardeno {

// Members are assigned into the state rather than moved out, so this screen keeps what it held,
// apart from its location service, which is detached at the end.
EditorHandOver ViewController::handOver() {
    assertMainThread("The editor handed over");
    // A frame still being drawn would land after the new screen's first one.
    settlePreview();
    EditorHandOver state;
    state.session = session_;
    state.metadata = metadata_;
    state.gpsdata = gpsdata_;
    state.isCamera = isCamera_;
    state.videoURL = videoURL_;
    // Read before the service is detached below, so the new screen gets the one used here.
    state.location = locationManager_;
    state.library = renderAndShare_.photoLibrary();
    state.shareServices = renderAndShare_.shareServices();
    state.outsideLinks = renderAndShare_.outsideLinks();
    // The button's visibility stands for the camera's availability here, and takeOver() turns it
    // back through setCameraAvailable().
    state.cameraAvailable = !buttonCamera.hidden;
    state.filterPreviewName = filterPreviewName_;
    state.filterCategoryName = filterCategoryName_;
    state.categoryRow = filterTableCategory.selectedRow;
    state.filmRow = filterTableFilter.selectedRow;
    state.strength = filterSlider.value;
    state.sliderHidden = filterSlider.hidden;
    state.applyHidden = filterApplyButton.hidden;
    state.favoriteHidden = buttonFavorite.hidden;
    state.favoriteSelected = buttonFavorite.selected;
    state.originalButtonHidden = originalButton.hidden;
    state.isMood = isMood_;
    state.radiusPreview = radiusPreview_;
    // The same pixels: no film was applied since the photo was opened.
    if (originalSource_.bitmap().data() != frameImagePreview_.bitmap().data())
        state.original = originalSource_;
    state.originalRotate = originalRotate_;
    state.renderPanelHidden = renderAndShare_.movieBackground.hidden;
    state.renderCancelHidden = renderAndShare_.movieCancel.hidden;
    state.renderCloseHidden = renderAndShare_.movieClose.hidden;
    state.renderText = renderAndShare_.movieLabel.text;
    state.history = history_;
    // Both counters travel, so any comparison between them gives the same result on the new
    // screen.
    state.editGeneration = editGeneration_;
    state.savedGeneration = savedGeneration_;
    state.savedLook = savedLook_;
    // Location answers go to the new screen from now on.
    setLocationService(nullptr);
    return state;
}

// Works in a fixed order: photo data and services, then the views built from them, then the film
// strip and controls, and the preview last. The state comes by value so that its larger members
// can be moved out.
void ViewController::takeOver(EditorHandOver state) {
    const ScreenChange change{changes};
    marginHeightForiPhoneX_ = device_.isTablet() ? 0 : device_.marginHeightForiPhoneX();
    // The range is in tenths of full strength, as in FilmPicker, so a handed-over 5 means 50%.
    filterSlider.minimumValue = 0;
    filterSlider.maximumValue = 10;
    session_ = std::move(state.session);
    history_ = std::move(state.history);
    editGeneration_ = state.editGeneration;
    savedGeneration_ = state.savedGeneration;
    savedLook_ = std::move(state.savedLook);
    metadata_ = std::move(state.metadata);
    gpsdata_ = std::move(state.gpsdata);
    isCamera_ = state.isCamera;
    videoURL_ = std::move(state.videoURL);
    renderAndShare_.setPhotoLibrary(std::move(state.library));
    setLocationService(std::move(state.location));
    renderAndShare_.setShareServices(std::move(state.shareServices));
    renderAndShare_.setOutsideLinks(std::move(state.outsideLinks));
    setCameraAvailable(state.cameraAvailable);
    radiusPreview_ = state.radiusPreview;

    // This screen's tiers of the working image, its preview and original views, its strips.
    isEditing_ = false;
    // Needs the session and photo fields set above. It runs before the film and controls are
    // restored, so whatever it does to them is overwritten by the handed-over values.
    pickedPhoto();
    // An original is present only when its bitmap was not the one in the old screen's preview
    // frame. Otherwise what pickedPhoto() set up is left as it is.
    if (state.original && !batchMode_) {
        auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
        exposure->setExposure(kChainExposure);
        filter_ = exposure;
        // The code that came with the picture is used, because originalRotate_ is not updated
        // until after the drawing.
        std::dynamic_pointer_cast<prismel::PrismelInput>(filter_)->setInputRotation(
            inputRotationForCode(state.originalRotate), 0);
        showThroughChain(*state.original, originalView_);
        // Detached once drawn, so later frames through these objects no longer reach
        // originalView_.
        filter_->removeAllTargets();
        if (sourcePicture_) sourcePicture_->removeAllTargets();
        originalSource_ = *state.original;
        originalRotate_ = state.originalRotate;
    }

    // The film as chosen.
    filterCategoryName_ = state.filterCategoryName;
    filterTableCategory.selectedRow = state.categoryRow;
    if (state.categoryRow) filterTableCategory.scrolledToRow = *state.categoryRow;
    // Belongs between the two selections: the category name must be set first, and the film row
    // must refer to the reloaded rows.
    reloadFilmStrip();
    filterTableFilter.selectedRow = state.filmRow;
    if (state.filmRow) filterTableFilter.scrolledToRow = *state.filmRow;
    filterPreviewName_ = state.filterPreviewName;
    app_.setFilterName(filterPreviewName_);
    filterSlider.setValue(state.strength);
    filterSlider.hidden = state.sliderHidden;
    filterApplyButton.hidden = state.applyHidden;
    buttonFavorite.hidden = state.favoriteHidden;
    buttonFavorite.selected = state.favoriteSelected;
    originalButton.hidden = state.originalButtonHidden;
    isMood_ = state.isMood;
    RenderAndShare& panel = renderAndShare_;
    panel.movieBackground.hidden = state.renderPanelHidden;
    panel.movieCancel.hidden = state.renderCancelHidden;
    panel.movieClose.hidden = state.renderCloseHidden;
    panel.movieLabel.text = std::move(state.renderText);
    // Sent once, after all four fields are in place, so observers don't see a half-restored panel.
    panel.changes.notifyObservers();
    checkGuide();
    // Last, so that the film name, strength and mood flag restored above are in place when it
    // runs.
    if (!batchMode_) updatePreview();
}

}  // namespace ardeno
