// The finished photo: the working image through Mood, the film and the exposure correction at full
// size, turned back to the picked file's storage orientation, saved to the photo library with its
// metadata, and written as "ArdenoFilm.jpeg" and "Share.jpeg" for sharing.
#include <cstdio>

#include "Linux/PrismelPicture.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilter.h"
#include "app/FilmCatalogue.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"

namespace ardeno {

namespace {

// The tag whose display transform undoes `orientation`'s: quarter turns swap, mirrors are their
// own inverse.
ImageOrientation inverseOrientation(ImageOrientation orientation) {
    switch (orientation) {
        case ImageOrientation::Left: return ImageOrientation::Right;
        case ImageOrientation::Right: return ImageOrientation::Left;
        default: return orientation;
    }
}

void removeMakerDictionaries(PropertyDictionary& properties) {
    std::vector<std::string> makers;
    for (const auto& [key, value] : properties)
        if (key.rfind("{Maker", 0) == 0) makers.push_back(key);
    for (const auto& key : makers) properties.erase(key);
}

bool locationAuthorized(const std::shared_ptr<LocationService>& service) {
    if (!service) return false;
    const auto status = service->authorizationStatus();
    return status == LocationAuthorizationStatus::AuthorizedWhenInUse ||
           status == LocationAuthorizationStatus::AuthorizedAlways;
}

}  // namespace

Expected<RenderedPhoto> ViewController::renderPhoto() {
    if (frameImagePreview_.empty()) return makeError("No photo is open");
    app_.setFilterName(filterPreviewName_);
    if (filter_) filter_->removeAllTargets();
    if (sourcePicture_) sourcePicture_->removeAllTargets();

    Image input = frameImageResize_;
    if (isMood_) {
        input = fullResolutionMood();
        isMood_ = false;
    }

    sourcePicture_ = std::make_shared<prismel::PrismelPicture>(input);
    filter_ = makeFilmFilter();
    std::dynamic_pointer_cast<prismel::PrismelInput>(filter_)->setInputRotation(inputRotationForCode(isRotate_), 0);
    auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
    exposure->setExposure(-0.1);
    sourcePicture_->addTarget(exposure);
    exposure->addTarget(std::dynamic_pointer_cast<prismel::PrismelInput>(filter_));
    filter_->useNextFrameForImageCapture();
    sourcePicture_->processImage();
    const Image rendered = filter_->imageFromCurrentFramebuffer();
    exposure->removeAllTargets();
    filter_->removeAllTargets();
    sourcePicture_->removeAllTargets();
    if (rendered.empty()) return makeError("The photo could not be rendered");

    RenderedPhoto photo;
    photo.upright = Image(rendered.bitmap());
    // Back to the picked file's storage orientation; the file's own orientation entry then shows it
    // upright again.
    photo.stored = originalOrientation_ == ImageOrientation::Up
                       ? photo.upright
                       : Image(orientedBitmap(rendered.bitmap(), inverseOrientation(originalOrientation_)));

    // The metadata never contradicts the pixels: the dimensions are those of the file written.
    if (PropertyDictionary* exif = metadata_.dictionary(kImagePropertyExifDictionary)) {
        exif->set(kImagePropertyExifPixelXDimension, photo.stored.bitmap().width());
        exif->set(kImagePropertyExifPixelYDimension, photo.stored.bitmap().height());
    }
    // Maker notes point into the original file's layout; they do not survive a re-encoding.
    removeMakerDictionaries(metadata_);
    if (isCamera_) metadata_.set(kImagePropertyGPSDictionary, gpsdata_);
    if (!locationAuthorized(locationManager_)) metadata_.erase(kImagePropertyGPSDictionary);

    photo.properties = metadata_;
    const int exifOrientation = exifFromOrientation(originalOrientation_);
    photo.properties.set(kImagePropertyOrientation, exifOrientation);
    if (PropertyDictionary* tiff = photo.properties.dictionary(kImagePropertyTIFFDictionary))
        tiff->set(kImagePropertyTIFFOrientation, exifOrientation);
    return photo;
}

RenderOutcome ViewController::renderMovieAction() {
    RenderOutcome outcome;
    auto photo = renderPhoto();
    if (!photo) {
        outcome.failures.push_back(photo.error());
    } else {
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
        writeJPEG(Image(photo->stored.bitmap(), 1.0, originalOrientation_), "ArdenoFilm.jpeg");
        writeJPEG(photo->upright, "Share.jpeg");
    }

    movieCancel.hidden = true;
    movieClose.hidden = false;
    if (outcome.saved()) {
        movieLabel.text = "Saved in Camera Roll";
    } else {
        std::string text = "Not saved:";
        for (const auto& failure : outcome.failures) text += "\n" + failure;
        movieLabel.text = text;
    }
    if (!batchMode_) stabilizePrismel();
    filterSlider.hidden = true;
    filterApplyButton.hidden = true;
    buttonFavorite.hidden = true;
    buttonRandom.hidden = true;
    const double height = device_.isTablet() ? 203 : 158;
    movieBackground.frame = {0, menuBottomView.frame.y, device_.screenBounds().width, height};
    movieBackground.hidden = false;
    return outcome;
}

void ViewController::renderMovie() {
    if (!photoLibrary_) photoLibrary_ = std::make_shared<PhotoLibrary>();
    auto start = [this] { HUD.showWhileExecuting([this] { renderMovieAction(); }); };
    switch (photoLibrary_->authorizationStatus()) {
        case PhotoLibraryAuthorizationStatus::Authorized: start(); break;
        case PhotoLibraryAuthorizationStatus::NotDetermined:
        case PhotoLibraryAuthorizationStatus::Denied:
            photoLibrary_->requestAuthorization([this, start](PhotoLibraryAuthorizationStatus status) {
                if (status == PhotoLibraryAuthorizationStatus::Authorized) {
                    start();
                    return;
                }
                Alert alert;
                alert.tag = 27;
                alert.message = "To use photos\nSettings > Privacy > Photos\n > Ardeno Tolvenna App [On]";
                alert.actions.push_back({"OK", [this] { request(ScreenRequest::OpenSettingsPage); }});
                presentedAlert = alert;
            });
            break;
        case PhotoLibraryAuthorizationStatus::Restricted: break;
    }
}

void ViewController::closeRender() {
    const double height = device_.isTablet() ? 203 : 158;
    movieBackground.frame = {0, device_.screenBounds().height + 1, device_.screenBounds().width, height};
}

}  // namespace ardeno
