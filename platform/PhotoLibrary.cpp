/*
 * Saves photos as JPEG files in one folder, names each by a file URI, and reads bytes or
 * properties back from such a URI. Direct calls work on the caller's thread; the album writes and
 * assetForURL go through enqueue to a single worker thread, which posts the outcome to the main
 * queue. Every write ends in store, which prepares the folder again each time. The mutex guards
 * the task queue, the stop flag and the start of the worker.
 */
#include "platform/PhotoLibrary.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/ImageCodec.h"
#include "platform/MainQueue.h"

namespace ardeno {

namespace fs = std::filesystem;

namespace {

std::string systemError(int error) { return std::strerror(error); }

// "ArdenoFilm_20240501_143005": the local time of the save, so a folder listing sorts by it.
std::string nameStem() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The stem is 26 characters, well within the buffer; strftime's result is not checked, so a
    // longer pattern must still fit.
    char buf[64];
    std::strftime(buf, sizeof buf, "ArdenoFilm_%Y%m%d_%H%M%S", &tm);
    return buf;
}

}  // namespace

fs::path PhotoLibrary::defaultFolder() {
    // This override is taken as it stands, without the "Ardeno Film" subfolder that the other
    // choices get. With XDG_PICTURES_DIR set to /data/pics instead, the result is
    // /data/pics/Ardeno Film. A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("ARDENO_LIBRARY_DIR"); dir && *dir) return fs::path(dir);
    fs::path pictures;
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env)
        pictures = env;
    else if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES); special && *special)
        pictures = special;
    else
        pictures = fs::path(g_get_home_dir()) / "Pictures";
    return pictures / "Ardeno Film";
}

// The main queue is looked up once, here, so later completions go to the queue that was current at
// construction even if another is installed afterwards.
PhotoLibrary::PhotoLibrary(fs::path folder, int jpegQuality)
    : folder_(std::move(folder)), jpegQuality_(jpegQuality), mainQueue_(&MainQueue::current()) {
    removeStaleTemporaryFiles(folder_);
}

PhotoLibrary::~PhotoLibrary() {
    {
        // Set under the mutex so that the worker cannot test its condition, miss the flag and then
        // sleep through the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    // Waits for all queued writes, not just the running one; tasks hold a bare this, which stays
    // valid for them only because of this join. A library that never queued anything has no thread
    // to join.
    if (worker_.joinable()) worker_.join();
}

PhotoLibraryAuthorizationStatus PhotoLibrary::authorizationStatus() const {
    std::error_code ec;
    fs::file_status st = fs::status(folder_, ec);
    // Tested before ec, because status can report a missing file together with an error code. A
    // missing folder means "not asked yet" until requestAuthorization has tried to create it, and
    // a refusal after that.
    if (st.type() == fs::file_type::not_found)
        return requested_ ? PhotoLibraryAuthorizationStatus::Denied
                          : PhotoLibraryAuthorizationStatus::NotDetermined;
    if (ec || !fs::is_directory(st)) return PhotoLibraryAuthorizationStatus::Denied;
    // Creating a file in a directory takes both write and search permission on it.
    return ::access(folder_.c_str(), W_OK | X_OK) == 0 ? PhotoLibraryAuthorizationStatus::Authorized
                                                       : PhotoLibraryAuthorizationStatus::Denied;
}

Expected<void> PhotoLibrary::prepareFolder() const {
    const std::string failure = "Cannot save photos in " + folder_.string() + ": ";
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) {
        // create_directories reports a file in the way as "file exists"; say what it is.
        if (ec == std::errc::file_exists || ec == std::errc::not_a_directory)
            return makeError(failure + "it is not a folder");
        return makeError(failure + ec.message());
    }
    if (!fs::is_directory(folder_, ec)) return makeError(failure + "it is not a folder");
    if (::access(folder_.c_str(), W_OK | X_OK) != 0) return makeError(failure + systemError(errno));
    struct statvfs space {};
    // f_bavail counts the blocks open to unprivileged users, so space reserved for root does not
    // help. If statvfs itself fails, the check is skipped and the write is left to report any
    // trouble.
    if (::statvfs(folder_.c_str(), &space) == 0 && space.f_bavail == 0)
        return makeError(failure + systemError(ENOSPC));
    return {};
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoLibraryAuthorizationStatus)> handler) {
    (void)prepareFolder();
    // Set before the status is read, so a folder that could not be created now reads Denied
    // instead of NotDetermined. The result of prepareFolder can be dropped because
    // authorizationStatus looks at the folder afresh; a full disk does not show there and is
    // reported by store instead.
    requested_ = true;
    PhotoLibraryAuthorizationStatus status = authorizationStatus();
    if (handler) mainQueue_->post([handler = std::move(handler), status] { handler(status); });
}

Expected<std::string> PhotoLibrary::store(std::span<const std::uint8_t> bytes) const {
    if (auto ready = prepareFolder(); !ready) return makeError(ready.error());
    // Taken once, so that all attempts share one time stamp. Attempt 0 gives
    // "ArdenoFilm_20240501_143005.jpg" and attempt 1 gives "ArdenoFilm_20240501_143005_2.jpg",
    // which keeps two saves in the same second apart.
    const std::string stem = nameStem();
    auto written = publishNewFile(folder_, bytes, [&](int attempt) {
        return stem + (attempt ? "_" + std::to_string(attempt + 1) : "") + ".jpg";
    });
    if (!written) return makeError("Cannot save the photo in " + folder_.string() + ": " + written.error());
    return assetURLForPath(*written);
}

Expected<std::vector<std::uint8_t>> PhotoLibrary::encodePhoto(const Image& image,
                                                              const PropertyDictionary& properties) const {
    if (image.empty()) return makeError("Cannot save the photo: the image is empty");
    auto jpeg = encodeJPEG(image, JPEGOptions{.quality = jpegQuality_});
    if (!jpeg) return makeError("Cannot save the photo: " + jpeg.error());
    // Properties go into the finished JPEG bytes, so the encoder never sees them, and a failure at
    // this step means no file is written.
    auto merged = writeImageProperties(*jpeg, properties);
    if (!merged) return makeError("Cannot save the photo: " + merged.error());
    return merged;
}

Expected<std::string> PhotoLibrary::writeEncodedPhoto(std::span<const std::uint8_t> photo) const {
    return store(photo);
}

Expected<std::string> PhotoLibrary::writeImage(const Image& image,
                                               const PropertyDictionary& properties) const {
    auto photo = encodePhoto(image, properties);
    if (!photo) return makeError(photo.error());
    return store(*photo);
}

Expected<std::string> PhotoLibrary::writeImageData(std::span<const std::uint8_t> jpeg,
                                                   const PropertyDictionary& properties) const {
    // Starts from bytes that are already JPEG, so encodePhoto and the configured quality play no
    // part.
    auto merged = writeImageProperties(jpeg, properties);
    if (!merged) return makeError("Cannot save the photo: " + merged.error());
    return store(*merged);
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(Image image, PropertyDictionary properties,
                                                WriteCompletion completion) {
    // The lambda is mutable so that the completion it captured can be moved out again. Without a
    // completion the outcome is dropped, errors included.
    enqueue([this, image = std::move(image), properties = std::move(properties),
             completion = std::move(completion)]() mutable {
        auto url = writeImage(image, properties);
        // Handed on, not copied: whatever the completion holds must go on the main queue, never
        // here, where dropping the last reference to this library would join the thread from itself.
        if (completion)
            mainQueue_->post([completion = std::move(completion), url = std::move(url)]() mutable {
                completion(std::move(url));
            });
    });
}

void PhotoLibrary::writeImageDataToSavedPhotosAlbum(std::vector<std::uint8_t> jpeg,
                                                    PropertyDictionary properties,
                                                    WriteCompletion completion) {
    enqueue([this, jpeg = std::move(jpeg), properties = std::move(properties),
             completion = std::move(completion)]() mutable {
        auto url = writeImageData(jpeg, properties);
        if (completion)
            mainQueue_->post([completion = std::move(completion), url = std::move(url)]() mutable {
                completion(std::move(url));
            });
    });
}

Expected<PropertyDictionary> PhotoLibrary::propertiesForAssetURL(const std::string& assetURL,
                                                                 std::vector<std::string>* warnings) {
    auto path = pathForAssetURL(assetURL);
    if (!path) return makeError(path.error());
    return readImagePropertiesFile(*path, warnings);
}

void PhotoLibrary::assetForURL(const std::string& assetURL,
                               std::function<void(Expected<PropertyDictionary>)> resultHandler) {
    // Shares the queue with the writes, so a lookup runs after all writes queued before it.
    // Warnings from the property reader are not collected on this route.
    enqueue([this, assetURL, resultHandler = std::move(resultHandler)]() mutable {
        auto properties = propertiesForAssetURL(assetURL);
        if (resultHandler)
            mainQueue_->post(
                [resultHandler = std::move(resultHandler), properties = std::move(properties)]() mutable {
                    resultHandler(std::move(properties));
                });
    });
}

Expected<std::vector<std::uint8_t>> PhotoLibrary::dataForAssetURL(const std::string& assetURL) {
    auto path = pathForAssetURL(assetURL);
    if (!path) return makeError(path.error());
    return readFileBytes(*path);
}

std::string PhotoLibrary::assetURLForPath(const fs::path& path) {
    std::error_code ec;
    // g_filename_to_uri accepts absolute paths only. Normalising then removes "." and ".." by text
    // alone, without following symbolic links, and the URI escapes characters such as the space,
    // which becomes "%20". An empty string is returned when the conversion fails.
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    gchar* uri = g_filename_to_uri(absolute.lexically_normal().c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

Expected<fs::path> PhotoLibrary::pathForAssetURL(const std::string& assetURL) {
    GError* error = nullptr;
    // Accepts file URIs only and undoes the escaping. Whether the file exists is not checked here;
    // that shows when the caller reads it.
    gchar* filename = g_filename_from_uri(assetURL.c_str(), nullptr, &error);
    if (!filename) {
        std::string message = "Not a photo address: \"" + assetURL + "\"";
        if (error) message += std::string(" (") + error->message + ")";
        g_clear_error(&error);
        return makeError(message);
    }
    fs::path path(filename);
    g_free(filename);
    return path;
}

void PhotoLibrary::enqueue(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // The thread starts with the first task. It stays joinable until the destructor joins it, so
    // there is never a second worker and tasks run in the order they were queued.
    if (!worker_.joinable()) worker_ = std::thread([this] { runWorker(); });
    cv_.notify_all();
}

void PhotoLibrary::runWorker() {
    for (;;) {
        // Declared inside the loop so that a finished task, with any image it captured, is
        // destroyed before the next wait.
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // Stopping alone does not end the loop: while tasks remain they are still taken one by
            // one, and the return below is reached only once the queue is empty.
            cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping, and every queued write is done
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs with the mutex released, so callers can go on queuing while a photo is encoded and
        // written.
        task();
    }
}

}  // namespace ardeno
