// The photo library: a folder of JPEG files, each carrying its image properties in its EXIF.
// Default folder "$XDG_PICTURES_DIR/Ardeno Film"; ARDENO_LIBRARY_DIR or the constructor choose
// another. An asset's reference URL is the file:// URI of its file. A write never replaces a file:
// every photo gets a new name, and it appears complete or not at all. Temporary files that an
// interrupted save left in the folder are removed when a library is made.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/Expected.h"
#include "platform/Image.h"
#include "platform/ImageProperties.h"

namespace ardeno {

class MainQueue;

enum class PhotoLibraryAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

class PhotoLibrary {
public:
    // ARDENO_LIBRARY_DIR when set, else "Ardeno Film" in the user's pictures folder (the home
    // folder's "Pictures" when the system names none).
    static std::filesystem::path defaultFolder();

    explicit PhotoLibrary(std::filesystem::path folder = defaultFolder(), int jpegQuality = 90);
    // Finishes the writes already queued, so no photo handed over is lost at exit.
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // Authorized when the folder exists and can be written, denied when it exists but cannot (or
    // is not a folder) or a request could not make it, not determined before a request.
    PhotoLibraryAuthorizationStatus authorizationStatus() const;
    // Makes the folder when missing and checks it can take photos; the error says why not (no
    // permission, not a folder, no space left).
    Expected<void> prepareFolder() const;
    // Makes the folder when missing; authorized when it then exists and can be written, else
    // denied. The answer reaches the handler later, on the main queue.
    void requestAuthorization(std::function<void(PhotoLibraryAuthorizationStatus)> handler);

    // A photo's file as the library stores it: the pixels as JPEG at the library's quality (the
    // image's orientation tag recorded) with the properties as its metadata, written by one EXIF
    // writer; the properties' orientation, when they carry one, wins over the tag.
    Expected<std::vector<std::uint8_t>> encodePhoto(const Image& image,
                                                    const PropertyDictionary& properties) const;
    // Stores a file made by encodePhoto as it is. Returns the new asset's reference URL.
    Expected<std::string> writeEncodedPhoto(std::span<const std::uint8_t> photo) const;
    // encodePhoto and writeEncodedPhoto.
    Expected<std::string> writeImage(const Image& image, const PropertyDictionary& properties) const;
    // Stores the encoded JPEG as it is, with the properties merged into its metadata.
    Expected<std::string> writeImageData(std::span<const std::uint8_t> jpeg,
                                         const PropertyDictionary& properties) const;

    // The same writes on the library's own thread, in order; the completion gets the reference
    // URL or the error, on the main queue.
    using WriteCompletion = std::function<void(Expected<std::string> assetURL)>;
    void writeImageToSavedPhotosAlbum(Image image, PropertyDictionary properties,
                                      WriteCompletion completion = {});
    void writeImageDataToSavedPhotosAlbum(std::vector<std::uint8_t> jpeg, PropertyDictionary properties,
                                          WriteCompletion completion = {});

    // The image properties of the asset (any image file) a reference URL names; lines for the user
    // about properties left out as invalid are added to `warnings`.
    static Expected<PropertyDictionary> propertiesForAssetURL(const std::string& assetURL,
                                                              std::vector<std::string>* warnings = nullptr);
    // The same, read on the library's thread; answered on the main queue.
    void assetForURL(const std::string& assetURL,
                     std::function<void(Expected<PropertyDictionary>)> resultHandler);
    // The asset's file bytes as stored.
    static Expected<std::vector<std::uint8_t>> dataForAssetURL(const std::string& assetURL);

    // Reference URLs: file:// URIs, percent-encoded.
    static std::string assetURLForPath(const std::filesystem::path& path);
    static Expected<std::filesystem::path> pathForAssetURL(const std::string& assetURL);

private:
    Expected<std::string> store(std::span<const std::uint8_t> bytes) const;
    void enqueue(std::function<void()> task);
    void runWorker();

    std::filesystem::path folder_;
    int jpegQuality_;
    MainQueue* mainQueue_;  // the one current when the library was made; answers go there
    std::atomic<bool> requested_{false};

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread worker_;  // started with the first queued task
};

}  // namespace ardeno
