// The editor's side of a Save (the Save itself is RenderAndShare's): what a Save takes from the
// photo being edited, and the film controls the render panel covers and gives back.
#include "app/FilmCatalogue.h"
#include "app/ViewController.h"

namespace ardeno {

namespace {

// A missing location service counts as no permission. Both the when-in-use and the always grant
// are enough.
bool locationAuthorized(const std::shared_ptr<LocationService>& service) {
    if (!service) return false;
    const auto status = service->authorizationStatus();
    return status == LocationAuthorizationStatus::AuthorizedWhenInUse ||
           status == LocationAuthorizationStatus::AuthorizedAlways;
}

}  // namespace

RenderAndShare::Host ViewController::renderAndShareHost() {
    RenderAndShare::Host host;
    host.saveInput = [this] { return saveInput(); };
    host.saved = [this](const RenderOutcome& outcome) { finishSave(outcome); };
    host.presentAlert = [this](Alert alert) {
        presentedAlert = std::move(alert);
        changes.notifyObservers();
    };
    host.notify = [this](Notice::Kind kind, std::string text) { notify(kind, std::move(text)); };
    host.openSettingsPage = [this] { request(ScreenRequest::OpenSettingsPage); };
    host.panelTop = [this] { return menuBottomView.frame.y; };
    return host;
}

Expected<SaveInput> ViewController::saveInput() {
    assertMainThread("A save was started");
    if (frameImagePreview().empty()) return makeError("No photo is open");
    // A copy: the Save's worker renders it while this screen keeps its own.
    SaveInput input{session_, {}};
    input.session.setFilm(filmLook());
    input.session.setMoodSizeSetting(moodSizeSetting());
    input.session.setMood(isMood_);
    input.session.setProperties(metadata_);
    input.metadata.fromCamera = isCamera_;
    input.metadata.gps = gpsdata_;
    input.metadata.keepGPS = locationAuthorized(locationManager_);
    return input;
}

Expected<RenderedPhoto> ViewController::renderPhoto() {
    auto input = saveInput();
    if (!input) return makeError(input.error());
    return input->session.render(input->metadata);
}

void ViewController::finishSave(const RenderOutcome& outcome) {
    if (outcome.saved()) markSaved();
    // The panel covers the film controls until it closes.
    filterSlider.hidden = true;
    filterApplyButton.hidden = true;
    buttonFavorite.hidden = true;
    buttonRandom.hidden = true;
    changes.notifyObservers();
}

void ViewController::closeRender() {
    const ScreenChange change{changes};
    renderAndShare_.closeRender();
    // The controls the panel covered come back as they were: the film still chosen keeps its
    // strength, Apply and favourite; the films' tab its random pick.
    if (filterPreviewName() != kIdentityTable) {
        filterSlider.hidden = filterApplyButton.hidden = buttonFavorite.hidden = false;
        buttonFavorite.selected = isFavorite(app_.userDefaults(), filterPreviewName());
    }
    buttonRandom.hidden = viewForFilter.hidden;
}

}  // namespace ardeno
