// Bringing a photo into the editor: decoding it with its orientation, its image properties, one
// location fix for the GPS dictionary, the upright render at full size (within this machine's limit),
// confirmation.
#include <chrono>

#include "app/Strings.h"
#include "app/ViewController.h"
#include "platform/ImageCodec.h"

namespace ardeno {

// The outgoing service loses its delegate first, so a late fix from it cannot reach this
// controller. Passing null just detaches the present service.
void ViewController::setLocationService(std::shared_ptr<LocationService> service) {
    if (locationManager_) locationManager_->setDelegate(nullptr);
    locationManager_ = std::move(service);
    if (locationManager_) locationManager_->setDelegate(this);
}

Expected<void> ViewController::openPhotoFile(const std::filesystem::path& path) {
    auto image = decodePhotoFile(path);
    if (!image) return makeError(image.error());
    if (image->empty()) return makeError(path.string() + ": the image has no pixels");
    // The engine takes a picture at most one texture long; a thinner one would lose its short side.
    if (auto fits = checkPhotoProportions(image->bitmap()); !fits)
        return makeError(path.string() + ": " + fits.error());
    // The notice names the photo it is about.
    if (!image->decodeWarning.empty())
        image->decodeWarning = path.filename().string() + ": " + image->decodeWarning;
    photoDecodeWarning_ = image->decodeWarning;
    imagePickerController(
        PickedMedia{*image, false, PhotoLibrary::assetURLForPath(std::filesystem::absolute(path))});
    return {};
}

void ViewController::openPhotoPicker() {
    renderAndShare_.photoLibrary()->requestAuthorization([this](PhotoLibraryAuthorizationStatus status) {
        switch (status) {
            case PhotoLibraryAuthorizationStatus::Authorized:
                isCamera_ = false;
                request(ScreenRequest::OpenPhotoPicker);
                break;
            case PhotoLibraryAuthorizationStatus::Denied:
            case PhotoLibraryAuthorizationStatus::NotDetermined: {
                Alert alert;
                alert.tag = status == PhotoLibraryAuthorizationStatus::Denied ? 27 : 0;
                alert.message = localizedString(
                    kPhotosRefusedText, {{"folder", renderAndShare_.photoLibrary()->folder().string()}});
                alert.actions.push_back({"OK", [this, tag = alert.tag] {
                                             if (tag == 27) request(ScreenRequest::OpenSettingsPage);
                                         }});
                presentedAlert = alert;
                changes.notifyObservers();
                break;
            }
            case PhotoLibraryAuthorizationStatus::Restricted:
                break;
        }
    });
}

void ViewController::openCamera() {
    if (!batchMode_) stabilizePrismel();
    request(ScreenRequest::OpenCameraScreen);
}

void ViewController::alertView(const Alert& alert, int) {
    if (alert.tag == 27) request(ScreenRequest::OpenSettingsPage);
}

void ViewController::locationManager(LocationService& manager, const Location& newLocation,
                                     const std::optional<Location>&) {
    gpsdata_ = getGPSDictionaryForLocation(newLocation);
    // One fix is enough for the editor, so updates stop as soon as it is stored.
    manager.stopUpdatingLocation();
}

void ViewController::imagePickerController(const PickedMedia& info) {
    const ScreenChange change{changes};
    isMood_ = false;
    isCamera_ = info.fromCamera;
    if (info.fromCamera) {
        setGPSTimeAndDateStamps(gpsdata_, std::chrono::system_clock::now());
    } else {
        metadata_.clear();
        std::vector<std::string> warnings;
        if (auto properties = PhotoLibrary::propertiesForAssetURL(info.referenceURL, &warnings))
            metadata_ = *properties;
        const auto path = PhotoLibrary::pathForAssetURL(info.referenceURL);
        const std::string name = path ? path->filename().string() : info.referenceURL;
        for (const std::string& warning : warnings) notify(Notice::Kind::Warning, name + ": " + warning);
    }
    videoURL_ = info.referenceURL;
    // A damaged photo that still decodes may be edited, and one whose colour profile cannot be used
    // is shown as sRGB, but never silently.
    if (!info.image.decodeWarning.empty())
        notify(Notice::Kind::Warning, "The photo may not show as it should: " + info.image.decodeWarning);

    // The upright render at full size; the Mood's radius follows the picked size.
    session_.setMoodSizeSetting(moodSizeSetting());
    if (auto opened = session_.open(info.image, metadata_); !opened) {
        notify(Notice::Kind::Error, opened.error());
        return;
    }
    startHistory();
    if (filter_) filter_->removeAllTargets();
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    finishPick();
}

void ViewController::finishPick() {
    // A camera photo skips confirmation and goes straight on; in batch use a library photo gets no
    // confirmation either.
    if (isCamera_) {
        pickedPhoto();
        return;
    }
    if (!batchMode_) {
        auto jpeg = encodeJPEG(session_.workingImage(), JPEGOptions{70});
        // A failed encoding is carried on as a failed decoding, so the next line's fallback to the
        // working image covers both.
        auto decoded = jpeg ? decodeImage(*jpeg) : Expected<Image>(makeError(jpeg.error()));
        confirmationImage_ = decoded ? *decoded : session_.workingImage();
        request(ScreenRequest::PushConfirmation);
        stabilizePrismel();
    }
}

}  // namespace ardeno
