#include "platform/PhotoLibrary.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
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

// Writes the whole buffer, riding out short writes and signals.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// "ArdenoFilm_20240501_143005": the local time of the save, so a folder listing sorts by it.
std::string nameStem() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "ArdenoFilm_%Y%m%d_%H%M%S", &tm);
    return buf;
}

// Gives the finished temporary file its final name without ever replacing an existing file:
// link() and renameat2(RENAME_NOREPLACE) both fail with EEXIST instead. link() first because
// more file systems support it; renameat2 serves those without hard links.
int claimName(const fs::path& temp, const fs::path& target, bool& tempConsumed) {
    if (::link(temp.c_str(), target.c_str()) == 0) return 0;
    int error = errno;
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            tempConsumed = true;
            return 0;
        }
        error = errno;
    }
    return error;
}

}  // namespace

fs::path PhotoLibrary::defaultFolder() {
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

PhotoLibrary::PhotoLibrary(fs::path folder, int jpegQuality)
    : folder_(std::move(folder)), jpegQuality_(jpegQuality), mainQueue_(&MainQueue::current()) {}

PhotoLibrary::~PhotoLibrary() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

PhotoLibraryAuthorizationStatus PhotoLibrary::authorizationStatus() const {
    std::error_code ec;
    fs::file_status st = fs::status(folder_, ec);
    if (st.type() == fs::file_type::not_found)
        return requested_ ? PhotoLibraryAuthorizationStatus::Denied
                          : PhotoLibraryAuthorizationStatus::NotDetermined;
    if (ec || !fs::is_directory(st)) return PhotoLibraryAuthorizationStatus::Denied;
    return ::access(folder_.c_str(), W_OK | X_OK) == 0 ? PhotoLibraryAuthorizationStatus::Authorized
                                                       : PhotoLibraryAuthorizationStatus::Denied;
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoLibraryAuthorizationStatus)> handler) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    requested_ = true;
    PhotoLibraryAuthorizationStatus status = authorizationStatus();
    if (handler) mainQueue_->post([handler = std::move(handler), status] { handler(status); });
}

Expected<std::string> PhotoLibrary::store(std::span<const std::uint8_t> bytes) const {
    const std::string failure = "Cannot save the photo in " + folder_.string() + ": ";
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (!fs::is_directory(folder_, ec))
        return makeError(failure + "the folder does not exist and cannot be made");

    // Written completely under a hidden temporary name first, so the photo appears whole or not at all.
    std::string pattern = (folder_ / ".ardeno-save-XXXXXX").string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return makeError(failure + systemError(errno));
    const fs::path temp = pattern;
    bool tempConsumed = false;
    auto discardTemp = [&] {
        if (!tempConsumed) ::unlink(temp.c_str());
    };
    ::fchmod(fd, 0644);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        discardTemp();
        return makeError(failure + systemError(error));
    }
    if (::close(fd) != 0) {
        int error = errno;
        discardTemp();
        return makeError(failure + systemError(error));
    }

    const std::string stem = nameStem();
    for (int n = 1; n <= 10000; ++n) {
        std::string name = stem;
        if (n > 1) name.append("_").append(std::to_string(n));
        fs::path target = folder_ / name.append(".jpg");
        int error = claimName(temp, target, tempConsumed);
        if (error == EEXIST) continue;
        discardTemp();
        if (error != 0) return makeError(failure + systemError(error));
        syncFolder(folder_);
        return assetURLForPath(target);
    }
    discardTemp();
    return makeError(failure + "no free file name left for " + stem);
}

Expected<std::string> PhotoLibrary::writeImage(const Image& image,
                                               const PropertyDictionary& properties) const {
    if (image.empty()) return makeError("Cannot save the photo: the image is empty");
    auto jpeg = encodeJPEG(image, JPEGOptions{.quality = jpegQuality_});
    if (!jpeg) return makeError("Cannot save the photo: " + jpeg.error());
    return writeImageData(*jpeg, properties);
}

Expected<std::string> PhotoLibrary::writeImageData(std::span<const std::uint8_t> jpeg,
                                                   const PropertyDictionary& properties) const {
    auto merged = writeImageProperties(jpeg, properties);
    if (!merged) return makeError("Cannot save the photo: " + merged.error());
    return store(*merged);
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(Image image, PropertyDictionary properties,
                                                WriteCompletion completion) {
    enqueue([this, image = std::move(image), properties = std::move(properties),
             completion = std::move(completion)] {
        auto url = writeImage(image, properties);
        if (completion)
            mainQueue_->post([completion, url = std::move(url)]() mutable { completion(std::move(url)); });
    });
}

void PhotoLibrary::writeImageDataToSavedPhotosAlbum(std::vector<std::uint8_t> jpeg,
                                                    PropertyDictionary properties,
                                                    WriteCompletion completion) {
    enqueue([this, jpeg = std::move(jpeg), properties = std::move(properties),
             completion = std::move(completion)] {
        auto url = writeImageData(jpeg, properties);
        if (completion)
            mainQueue_->post([completion, url = std::move(url)]() mutable { completion(std::move(url)); });
    });
}

Expected<PropertyDictionary> PhotoLibrary::propertiesForAssetURL(const std::string& assetURL) {
    auto path = pathForAssetURL(assetURL);
    if (!path) return makeError(path.error());
    return readImagePropertiesFile(*path);
}

void PhotoLibrary::assetForURL(const std::string& assetURL,
                               std::function<void(Expected<PropertyDictionary>)> resultHandler) {
    enqueue([this, assetURL, resultHandler = std::move(resultHandler)] {
        auto properties = propertiesForAssetURL(assetURL);
        if (resultHandler)
            mainQueue_->post([resultHandler, properties = std::move(properties)]() mutable {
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
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    gchar* uri = g_filename_to_uri(absolute.lexically_normal().c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

Expected<fs::path> PhotoLibrary::pathForAssetURL(const std::string& assetURL) {
    GError* error = nullptr;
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
    if (!worker_.joinable()) worker_ = std::thread([this] { runWorker(); });
    cv_.notify_all();
}

void PhotoLibrary::runWorker() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping, and every queued write is done
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace ardeno
