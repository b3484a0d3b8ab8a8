// The finished photo: the working image through Mood, the film and the exposure correction at full
// size, turned back to the picked file's storage orientation, saved to the photo library with its
// metadata, and written as "ArdenoFilm.jpeg" and "Share.jpeg" for sharing.
#include <cstdio>

#include "Linux/PrismelPicture.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilter.h"
#include "app/FilmCatalogue.h"
#include "app/Strings.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"

namespace ardeno {

namespace {

bool locationAuthorized(const std::shared_ptr<LocationService>& service) {
    if (!service) return false;
    const auto status = service->authorizationStatus();
    return status == LocationAuthorizationStatus::AuthorizedWhenInUse ||
           status == LocationAuthorizationStatus::AuthorizedAlways;
}

}  // namespace

Expected<RenderedPhoto> ViewController::renderPhoto() {
    if (frameImagePreview_.empty()) return makeError("No photo is open");
    if (filter_) filter_->removeAllTargets();
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    session_.setFilm(filmLook());
    session_.setMoodSizeSetting(moodSizeSetting());
    session_.setMood(isMood_);
    session_.setProperties(metadata_);
    RenderMetadata metadata;
    metadata.fromCamera = isCamera_;
    metadata.gps = gpsdata_;
    metadata.keepGPS = locationAuthorized(locationManager_);
    return session_.render(metadata);
}

RenderOutcome ViewController::renderMovieAction() {
    RenderOutcome outcome = renderWork();
    finishRender(outcome);
    return outcome;
}

RenderOutcome ViewController::renderWork() {
    RenderOutcome outcome;
    auto photo = renderPhoto();
    if (!photo) {
        outcome.failures.push_back(photo.error());
    } else {
        outcome.sizeNote = photo->sizeNote;
        if (!photoLibrary_) photoLibrary_ = std::make_shared<PhotoLibrary>();
        if (auto url = photoLibrary_->writeImage(photo->stored, photo->properties))
            outcome.assetURL = *url;
        else
            outcome.failures.push_back("the photo library: " + url.error());

        const auto documents = app_.documentsDirectory();
        auto writeJPEG = [&](const Image& image, const char* name) {
            auto bytes = encodeJPEG(image, JPEGOptions{90});
            Expected<void> written = bytes ? writeFileAtomically(documents / name, *bytes)
                                           : Expected<void>(makeError(bytes.error()));
            if (!written) outcome.failures.push_back(std::string(name) + ": " + written.error());
        };
        // Shown upright by any viewer that honours the orientation entry.
        writeJPEG(Image(photo->stored.bitmap(), 1.0, session_.originalOrientation()), "ArdenoFilm.jpeg");
        writeJPEG(photo->upright, "Share.jpeg");
    }
    return outcome;
}

void ViewController::finishRender(const RenderOutcome& outcome) {
    assertMainThread("The render ended");
    movieCancel.hidden = true;
    movieClose.hidden = false;
    ++rendersFinished_;
    lastRenderSaved_ = outcome.saved();
    if (outcome.saved()) {
        markSaved();
        movieLabel.text =
            localizedString(kSavedInCameraRollText, {{"folder", photoLibrary_->folder().string()}});
        if (!outcome.sizeNote.empty()) movieLabel.text += "\n" + outcome.sizeNote;
    } else {
        std::string text = "Not saved:";
        for (const auto& failure : outcome.failures) text += "\n" + failure;
        movieLabel.text = text;
        notify(Notice::Kind::Error, text);
    }
    if (!batchMode_) stabilizePrismel();
    filterSlider.hidden = true;
    filterApplyButton.hidden = true;
    buttonFavorite.hidden = true;
    buttonRandom.hidden = true;
    const double height = device_.isTablet() ? 203 : 158;
    movieBackground.frame = {0, menuBottomView.frame.y, device_.screenBounds().width, height};
    movieBackground.hidden = false;
    renderPanelChanged.notifyObservers();
    changes.notifyObservers();
}

void ViewController::renderMovie() {
    if (!photoLibrary_) photoLibrary_ = std::make_shared<PhotoLibrary>();
    // The render runs on the worker; the panel changes when its outcome is back on the main thread.
    auto start = [this] {
        auto outcome = std::make_shared<RenderOutcome>();
        HUD.showWhileExecuting([this, outcome] { *outcome = renderWork(); },
                               [this, outcome] { finishRender(*outcome); });
    };
    switch (photoLibrary_->authorizationStatus()) {
        case PhotoLibraryAuthorizationStatus::Authorized:
            start();
            break;
        case PhotoLibraryAuthorizationStatus::NotDetermined:
        case PhotoLibraryAuthorizationStatus::Denied:
            photoLibrary_->requestAuthorization([this, start](PhotoLibraryAuthorizationStatus status) {
                if (status == PhotoLibraryAuthorizationStatus::Authorized) {
                    start();
                    return;
                }
                Alert alert;
                alert.tag = 27;
                alert.message =
                    localizedString(kPhotosRefusedText, {{"folder", photoLibrary_->folder().string()}});
                alert.actions.push_back({"OK", [this] { request(ScreenRequest::OpenSettingsPage); }});
                presentedAlert = alert;
                changes.notifyObservers();
            });
            break;
        case PhotoLibraryAuthorizationStatus::Restricted:
            break;
    }
}

void ViewController::closeRender() {
    const ScreenChange change{changes, &renderPanelChanged};
    const double height = device_.isTablet() ? 203 : 158;
    movieBackground.frame = {0, device_.screenBounds().height + 1, device_.screenBounds().width, height};
    // The controls the panel covered come back as they were: the film still chosen keeps its
    // strength, Apply and favourite; the films' tab its random pick.
    if (filterPreviewName() != kIdentityTable) {
        filterSlider.hidden = filterApplyButton.hidden = buttonFavorite.hidden = false;
        buttonFavorite.selected = isFavorite(app_.userDefaults(), filterPreviewName());
    }
    buttonRandom.hidden = viewForFilter.hidden;
}

}  // namespace ardeno
