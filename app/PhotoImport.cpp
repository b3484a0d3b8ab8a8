// Bringing a photo into the editor: decoding it with its orientation, its image properties, one
// location fix for the GPS dictionary, the upright render fitted to 4096 pixels, confirmation.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "app/ViewController.h"
#include "platform/ImageCodec.h"

namespace ardeno {

namespace {

constexpr double kImportLongerSide = 4096;

// The engine's input rotation that turns stored pixels tagged `orientation` upright. Every tag
// has one, the mirrored ones included.
prismel::PrismelInputRotation uprightRotation(ImageOrientation orientation) {
    switch (orientation) {
        case ImageOrientation::Down: return prismel::rotate180;
        case ImageOrientation::Left: return prismel::rotateLeft;
        case ImageOrientation::Right: return prismel::rotateRight;
        case ImageOrientation::UpMirrored: return prismel::flipHorizontal;
        case ImageOrientation::DownMirrored: return prismel::flipVertical;
        case ImageOrientation::LeftMirrored: return prismel::rotateRightFlipVertical;
        case ImageOrientation::RightMirrored: return prismel::rotateRightFlipHorizontal;
        case ImageOrientation::Up: break;
    }
    return prismel::noRotation;
}

}  // namespace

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
    const double longer = std::max(image->bitmap().width(), image->bitmap().height());
    const double shorter = std::min(image->bitmap().width(), image->bitmap().height());
    if (longer / shorter > prismel::PrismelContext::maximumTextureSizeForThisDevice())
        return makeError(path.string() + ": the photo is too narrow to process (" +
                         std::to_string(image->bitmap().width()) + " x " + std::to_string(image->bitmap().height()) +
                         " pixels)");
    photoDecodeWarning_ = image->decodeWarning;
    imagePickerController(PickedMedia{*image, false, PhotoLibrary::assetURLForPath(std::filesystem::absolute(path))});
    return {};
}

void ViewController::useVideo() {
    if (!photoLibrary_) photoLibrary_ = std::make_shared<PhotoLibrary>();
    photoLibrary_->requestAuthorization([this](PhotoLibraryAuthorizationStatus status) {
        switch (status) {
            case PhotoLibraryAuthorizationStatus::Authorized:
                isCamera_ = false;
                request(ScreenRequest::OpenPhotoPicker);
                break;
            case PhotoLibraryAuthorizationStatus::Denied:
            case PhotoLibraryAuthorizationStatus::NotDetermined: {
                Alert alert;
                alert.tag = status == PhotoLibraryAuthorizationStatus::Denied ? 27 : 0;
                alert.message = "To use photos\nSettings > Privacy > Photos\n > Ardeno Tolvenna App [On]";
                alert.actions.push_back({"OK", [this, tag = alert.tag] {
                                             if (tag == 27) request(ScreenRequest::OpenSettingsPage);
                                         }});
                presentedAlert = alert;
                break;
            }
            case PhotoLibraryAuthorizationStatus::Restricted: break;
        }
    });
}

void ViewController::useCamera() {
    app_.setFilterName(filterPreviewName_);
    if (!batchMode_) stabilizePrismel();
    request(ScreenRequest::OpenCameraScreen);
}

void ViewController::alertView(const Alert& alert, int) {
    if (alert.tag == 27) request(ScreenRequest::OpenSettingsPage);
}

void ViewController::locationManager(LocationService& manager, const Location& newLocation,
                                     const std::optional<Location>&) {
    gpsdata_ = getGPSDictionaryForLocation(newLocation);
    manager.stopUpdatingLocation();
}

void ViewController::imagePickerController(const PickedMedia& info) {
    isMood_ = false;
    frameImageResize_ = info.image;
    originalOrientation_ = info.image.imageOrientation();
    const double w0 = info.image.width() * info.image.scale(), h0 = info.image.height() * info.image.scale();
    checkMoodRadius({w0, h0});

    isCamera_ = info.fromCamera;
    if (info.fromCamera) {
        setGPSTimeAndDateStamps(gpsdata_, std::chrono::system_clock::now());
    } else {
        metadata_.clear();
        if (auto properties = PhotoLibrary::propertiesForAssetURL(info.referenceURL)) metadata_ = *properties;
    }
    videoURL_ = info.referenceURL;

    // Fit the displayed size to 4096 on the longer side.
    double w = w0, h = h0;
    // Each side keeps at least one pixel: a very thin photo must not fit to nothing.
    if (w > h && w > kImportLongerSide) {
        h = std::max(1.0, h * kImportLongerSide / w);
        w = kImportLongerSide;
    } else if (w <= h && h > kImportLongerSide) {
        w = std::max(1.0, w * kImportLongerSide / h);
        h = kImportLongerSide;
    }
    bool swap = false;
    const int code = rotationCodeForOrientation(originalOrientation_, &swap);
    if (originalOrientation_ == ImageOrientation::Up || originalOrientation_ == ImageOrientation::Down ||
        originalOrientation_ == ImageOrientation::Left || originalOrientation_ == ImageOrientation::Right)
        isRotate_ = code;

    // The upright render; a photo already upright and within the limit is that render already.
    if (originalOrientation_ == ImageOrientation::Up && w == w0 && h == h0 &&
        frameImageResize_.bitmap().layout().bytesPerRow == static_cast<std::size_t>(w0) * 4) {
        frameImageResize_ = Image(frameImageResize_.bitmap());
        finishPick();
        return;
    }
    if (filter_) filter_->removeAllTargets();
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    auto upright = std::make_shared<prismel::PrismelFilter>();
    upright->setInputRotation(uprightRotation(originalOrientation_), 0);
    upright->forceProcessingAtSize({w, h});
    auto picture = std::make_shared<prismel::PrismelPicture>(frameImageResize_);
    picture->addTarget(upright);
    upright->useNextFrameForImageCapture();
    picture->processImage();
    frameImageResize_ = upright->imageFromCurrentFramebuffer();
    picture->removeAllTargets();
    finishPick();
}

void ViewController::finishPick() {
    if (isCamera_) {
        pickedPhoto();
        return;
    }
    if (!batchMode_) {
        auto jpeg = encodeJPEG(frameImageResize_, JPEGOptions{70});
        auto decoded = jpeg ? decodeImage(*jpeg) : Expected<Image>(makeError(jpeg.error()));
        confirmationImage_ = decoded ? *decoded : frameImageResize_;
        request(ScreenRequest::PushConfirmation);
        stabilizePrismel();
    }
}

}  // namespace ardeno
