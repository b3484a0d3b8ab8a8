/*
 * Exercises a photo library that keeps JPEG files in an ordinary folder and hands out file URLs
 * for them. Tests save through the direct calls, or through the queued ones whose completions
 * arrive on the main queue, and then read the folder or the returned URL back to compare pixels,
 * metadata and names. Others make the folder unusable, kill a saving process, save from several
 * threads at once, or destroy the library while writes are queued. The fixture supplies a
 * temporary directory and the main queue, which has to be run before a completion can be seen.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>

#include "MainQueueTest.h"
#include "platform/ImageCodec.h"
#include "platform/Location.h"
#include "platform/MainQueue.h"
#include "platform/PhotoLibrary.h"
#include "tests/support/TempDirectory.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// A small picture with distinct quadrants, so a turned or re-encoded file would show.
Image quadrants(ImageOrientation orientation = ImageOrientation::Up) {
    // Red changes at x = 16 and green at y = 8, so the corners differ: top left is (230, 200, 90),
    // bottom right (20, 40, 90). The orientation is only attached to the image; the pixels are
    // laid out the same whatever it is.
    Bitmap bitmap = Bitmap::rgba(32, 16);
    std::uint8_t* p = bitmap.mutableData();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            // Rows are packed without padding at four bytes per pixel: pixel (16, 8) starts at
            // byte (8 * 32 + 16) * 4 = 1088.
            std::uint8_t* px = p + (y * 32 + x) * 4;
            px[0] = x < 16 ? 230 : 20;
            px[1] = y < 8 ? 200 : 40;
            px[2] = 90;
            px[3] = 255;
        }
    return Image(bitmap, 1.0, orientation);
}

PropertyDictionary cameraMetadata() {
    PropertyDictionary metadata;
    auto& tiff = metadata.ensureDictionary(kImagePropertyTIFFDictionary);
    tiff.set(kImagePropertyTIFFMake, "FUJIFILM");
    tiff.set(kImagePropertyTIFFModel, "FinePix F40fd");
    metadata.ensureDictionary(kImagePropertyExifDictionary).set(kImagePropertyExifExposureTime, 1.0 / 300);
    Location fix;
    fix.latitude = -33.5;
    fix.longitude = 151.25;
    fix.altitude = 4;
    fix.timestamp = system_clock::now();
    metadata.set(kImagePropertyGPSDictionary, getGPSDictionaryForLocation(fix));
    return metadata;
}

// Hidden files are listed too, which the checks for leftover temporaries rely on. Directory
// iteration has no defined order, so the paths are sorted. A folder that does not exist makes the
// iterator throw.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PhotoLibraryTest : public test::MainQueueTest {
protected:
    // Asks for access and runs the main queue until the answer arrives. If none comes the result
    // stays empty, which compares unequal to any status, so the caller's check fails.
    std::optional<PhotoLibraryAuthorizationStatus> request(PhotoLibrary& library) {
        std::optional<PhotoLibraryAuthorizationStatus> answer;
        library.requestAuthorization([&](PhotoLibraryAuthorizationStatus s) { answer = s; });
        EXPECT_FALSE(answer) << "answers later, not inside the request";
        runUntil([&] { return answer.has_value(); });
        return answer;
    }

    test::TempDirectory dir_;
};

TEST_F(PhotoLibraryTest, AuthorizationFollowsWhetherTheFolderCanBeWritten) {
    PhotoLibrary library(dir_ / "Pictures" / "Ardeno Film");
    // A folder that does not exist yet leaves the status undetermined; the request creates it
    // along with its missing parent and so settles the answer. An existing file at the path, as in
    // the last case, is Denied before anyone asks.
    EXPECT_EQ(library.authorizationStatus(), PhotoLibraryAuthorizationStatus::NotDetermined);
    EXPECT_EQ(request(library), PhotoLibraryAuthorizationStatus::Authorized);
    EXPECT_TRUE(fs::is_directory(library.folder()));
    EXPECT_EQ(library.authorizationStatus(), PhotoLibraryAuthorizationStatus::Authorized);

    // A folder that cannot be made: a file sits where a parent folder should be.
    std::ofstream(dir_ / "file") << "x";
    PhotoLibrary blocked(dir_ / "file" / "Ardeno Film");
    EXPECT_EQ(request(blocked), PhotoLibraryAuthorizationStatus::Denied);
    EXPECT_EQ(blocked.authorizationStatus(), PhotoLibraryAuthorizationStatus::Denied);

    // The library path names a file.
    PhotoLibrary notAFolder(dir_ / "file");
    EXPECT_EQ(notAFolder.authorizationStatus(), PhotoLibraryAuthorizationStatus::Denied);
}

TEST_F(PhotoLibraryTest, FirstUseMakesTheFolderAndRefusalsSayWhy) {
    PhotoLibrary fresh(dir_ / "Pictures" / "Ardeno Film");
    ASSERT_TRUE(fresh.prepareFolder().ok());
    EXPECT_TRUE(fs::is_directory(fresh.folder()));
    EXPECT_TRUE(fresh.writeImage(quadrants(), {}).ok());

    std::ofstream(dir_ / "file") << "x";
    struct Case {
        fs::path folder;
        const char* reason;
    };
    // In the first case the library path is itself a file, in the second its parent is. Both must
    // give the same reason and, from prepareFolder, name the library folder.
    for (const Case& c :
         {Case{dir_ / "file", "not a folder"}, Case{dir_ / "file" / "Ardeno Film", "not a folder"}}) {
        PhotoLibrary library(c.folder);
        auto ready = library.prepareFolder();
        ASSERT_FALSE(ready.ok()) << c.folder;
        EXPECT_NE(ready.error().find(c.reason), std::string::npos) << ready.error();
        EXPECT_NE(ready.error().find(c.folder.string()), std::string::npos) << ready.error();
        auto write = library.writeImage(quadrants(), {});
        ASSERT_FALSE(write.ok());
        EXPECT_NE(write.error().find(c.reason), std::string::npos) << write.error();
    }
}

// A save killed at any moment, the moment a new entry appears in the folder included, leaves
// whole photos only, and no temporary file once the library has started again.
TEST_F(PhotoLibraryTest, SavesKilledMidwayLeaveOnlyWholePhotos) {
    const fs::path folder = dir_ / "lib";
    fs::create_directories(folder);
    // A large photo, so a kill can land while its bytes are written.
    Bitmap noise = Bitmap::rgba(1024, 1024);
    std::uint32_t state = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps at 32 bits. The top byte is
    // used because the low bits of such a generator repeat quickly. Noise hardly compresses, so
    // the JPEG stays large, and the fixed seed gives the same picture on every run.
    for (std::size_t i = 0; i < noise.byteCount(); ++i) {
        state = state * 1664525u + 1013904223u;
        noise.mutableData()[i] = static_cast<std::uint8_t>(state >> 24);
    }
    const std::vector<std::uint8_t> jpeg = encodeJPEG(Image(noise), JPEGOptions{95}).value();
    // A temporary left by an earlier version's interrupted save, an hour old.
    std::ofstream(folder / ".ardeno-save-Ab12Cd") << "partial";
    fs::last_write_time(folder / ".ardeno-save-Ab12Cd", fs::file_time_type::clock::now() - hours(1));

    for (int round = 0; round < 6; ++round) {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch is in place before the fork, so the child's first new entry cannot be missed.
        // Both events are needed: IN_CREATE reports a file made in the folder, IN_MOVED_TO one
        // renamed into it.
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot go on to run the rest of the test as a
        // second process. Only SIGKILL ends it, and since that signal cannot be handled, no
        // destructor gets to tidy up.
        if (child == 0) {
            PhotoLibrary library(folder);
            for (;;) (void)library.writeImageData(jpeg, {});
        }
        if (round % 2 == 0) {
            // At the first entry that appears.
            char events[4096];
            (void)::read(watch, events, sizeof events);
        } else {
            // Odd rounds kill after 15, 45 and 75 ms, at varied points of a save instead of when
            // an entry appears.
            std::this_thread::sleep_for(milliseconds(15 * round));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(watch);
        for (const fs::path& file : filesIn(folder)) {
            // A killed save may leave its temporary file behind, so hidden names are passed over
            // until the restart below.
            if (file.filename().string()[0] == '.') continue;
            auto photo = decodeImageFile(file);
            ASSERT_TRUE(photo.ok()) << file << ": " << photo.error();
            // A truncated JPEG can often still be decoded with the missing part filled in, so
            // success alone does not prove the photo whole.
            EXPECT_TRUE(photo->decodeWarning.empty()) << file;
            EXPECT_EQ(photo->bitmap().width(), 1024);
        }
    }
    // Nothing but this construction happens between the last kill and the check, so the clean-up
    // has to be finished when the constructor returns. It must take both fresh temporaries and the
    // hour-old one.
    PhotoLibrary restarted(folder);
    for (const fs::path& file : filesIn(folder))
        EXPECT_NE(file.filename().string()[0], '.') << "left behind: " << file;
}

TEST_F(PhotoLibraryTest, ReadOnlyFolderIsDeniedAndItsWritesFail) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    fs::create_directories(dir_ / "ro");
    ::chmod((dir_ / "ro").c_str(), 0555);
    // The folder exists but lacks write permission, so the status is Denied even before a request,
    // and asking does not change it.
    PhotoLibrary library(dir_ / "ro");
    EXPECT_EQ(library.authorizationStatus(), PhotoLibraryAuthorizationStatus::Denied);
    EXPECT_EQ(request(library), PhotoLibraryAuthorizationStatus::Denied);
    EXPECT_FALSE(library.writeImage(quadrants(), {}).ok());
    ::chmod((dir_ / "ro").c_str(), 0755);
}

TEST_F(PhotoLibraryTest, SavedPhotoCarriesItsPixelsAndProperties) {
    PhotoLibrary library(dir_ / "lib");
    ASSERT_EQ(request(library), PhotoLibraryAuthorizationStatus::Authorized);
    auto url = library.writeImage(quadrants(), cameraMetadata());
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->rfind("file://", 0), 0u);

    auto path = PhotoLibrary::pathForAssetURL(*url);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path->parent_path(), library.folder());
    EXPECT_EQ(path->extension(), ".jpg");

    auto decoded = decodeImageFile(*path);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->bitmap().width(), 32);
    // Pixel (2, 2) lies well inside the top left quadrant, away from the colour edges. JPEG is
    // lossy, so the channels are compared within 12 of the original 230 and 200.
    const std::uint8_t* topLeft = decoded->bitmap().row(2) + 2 * 4;
    EXPECT_NEAR(topLeft[0], 230, 12);
    EXPECT_NEAR(topLeft[1], 200, 12);

    auto props = PhotoLibrary::propertiesForAssetURL(*url);
    ASSERT_TRUE(props.ok()) << props.error();
    EXPECT_EQ(*props->dictionary(kImagePropertyTIFFDictionary)->find(kImagePropertyTIFFMake),
              PropertyValue("FUJIFILM"));
    ASSERT_NE(props->dictionary(kImagePropertyGPSDictionary), nullptr);
    EXPECT_EQ(*props->dictionary(kImagePropertyGPSDictionary)->find(kImagePropertyGPSLatitudeRef),
              PropertyValue("S"));
    EXPECT_EQ(*props->find(kImagePropertyPixelWidth), PropertyValue(32));
}

TEST_F(PhotoLibraryTest, OrientationOfThePropertiesWinsOverTheImageTag) {
    PhotoLibrary library(dir_ / "lib");
    PropertyDictionary upright;
    upright.set(kImagePropertyOrientation, 1);
    struct Case {
        PropertyDictionary properties;
        int expected;
    } cases[] = {{upright, 1}, {PropertyDictionary{}, 6}};
    // ImageOrientation::Right corresponds to the EXIF value 6. With an explicit 1 in the
    // properties the file must say 1; with no orientation there, the image's own 6 is written.
    for (const Case& c : cases) {
        auto url = library.writeImage(quadrants(ImageOrientation::Right), c.properties);
        ASSERT_TRUE(url.ok()) << url.error();
        auto props = PhotoLibrary::propertiesForAssetURL(*url);
        ASSERT_TRUE(props.ok());
        EXPECT_EQ(*props->find(kImagePropertyOrientation), PropertyValue(c.expected));
    }
}

TEST_F(PhotoLibraryTest, EncodedPhotoIsStoredAsItIsWithPropertiesMerged) {
    PhotoLibrary library(dir_ / "lib");
    auto jpeg = encodeJPEG(quadrants(), {.quality = 75});
    ASSERT_TRUE(jpeg.ok());
    auto url = library.writeImageData(*jpeg, cameraMetadata());
    ASSERT_TRUE(url.ok()) << url.error();

    auto stored = PhotoLibrary::dataForAssetURL(*url);
    ASSERT_TRUE(stored.ok());
    auto original = decodeImage(*jpeg), again = decodeImage(*stored);
    ASSERT_TRUE(original.ok() && again.ok());
    // Same compressed pixels: merging metadata never re-encodes.
    EXPECT_EQ(std::vector<std::uint8_t>(original->bitmap().data(),
                                        original->bitmap().data() + original->bitmap().byteCount()),
              std::vector<std::uint8_t>(again->bitmap().data(),
                                        again->bitmap().data() + again->bitmap().byteCount()));
    auto props = readImageProperties(*stored);
    ASSERT_TRUE(props.ok());
    EXPECT_NE(props->dictionary(kImagePropertyGPSDictionary), nullptr);

    // Not a JPEG: refused, nothing stored.
    auto png = encodePNG(Bitmap::rgba(2, 2));
    ASSERT_TRUE(png.ok());
    EXPECT_FALSE(library.writeImageData(*png, {}).ok());
    // The count is still the one JPEG saved above, and as hidden files are counted, the refused
    // PNG left no temporary either.
    EXPECT_EQ(filesIn(library.folder()).size(), 1u);
}

TEST_F(PhotoLibraryTest, NamesAreUniqueAndExistingFilesAreNeverReplaced) {
    PhotoLibrary library(dir_ / "lib");
    ASSERT_EQ(request(library), PhotoLibraryAuthorizationStatus::Authorized);

    // Occupy the names the next few seconds' photos would take first.
    std::set<fs::path> sentinels;
    // Takes the plain and the "_2" name for the current second and the next two, six files in all,
    // so a save in that time has to move on to a further name. Each file holds its own name, which
    // would reveal an overwrite.
    for (int ahead = 0; ahead < 3; ++ahead) {
        std::time_t t = std::time(nullptr) + ahead;
        std::tm tm{};
        localtime_r(&t, &tm);
        char stem[64];
        std::strftime(stem, sizeof stem, "ArdenoFilm_%Y%m%d_%H%M%S", &tm);
        for (const char* suffix : {"", "_2"}) {
            fs::path p = library.folder() / (std::string(stem) + suffix + ".jpg");
            std::ofstream(p) << "sentinel " << p.filename().string();
            sentinels.insert(p);
        }
    }

    std::vector<std::thread> writers;
    std::mutex mutex;
    std::vector<std::string> urls;
    auto jpeg = encodeJPEG(quadrants());
    ASSERT_TRUE(jpeg.ok());
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                // Written before the lock is taken, so saves from the four threads can overlap and
                // compete for names. The mutex only guards the list of URLs.
                auto url = library.writeImageData(*jpeg, {});
                std::lock_guard lock(mutex);
                // A failure is recorded as text that is no file URL, so it fails the path check
                // after the join, on the test's own thread.
                urls.push_back(url.ok() ? *url : "error: " + url.error());
            }
        });
    for (auto& w : writers) w.join();

    std::set<std::string> distinct(urls.begin(), urls.end());
    EXPECT_EQ(distinct.size(), 12u);
    for (const std::string& url : urls) {
        auto path = PhotoLibrary::pathForAssetURL(url);
        ASSERT_TRUE(path.ok()) << url;
        EXPECT_FALSE(sentinels.contains(*path)) << url;
        EXPECT_TRUE(decodeImageFile(*path).ok()) << url;
    }
    for (const fs::path& s : sentinels) EXPECT_EQ(contents(s), "sentinel " + s.filename().string());
    // Nothing half-written or temporary is left behind.
    EXPECT_EQ(filesIn(library.folder()).size(), 12u + sentinels.size());
    for (const fs::path& f : filesIn(library.folder())) EXPECT_EQ(f.extension(), ".jpg") << f;
}

TEST_F(PhotoLibraryTest, WriteFailuresReachTheCompletion) {
    PhotoLibrary library(dir_ / "lib");
    ASSERT_EQ(request(library), PhotoLibraryAuthorizationStatus::Authorized);
    // The folder is replaced by a file after access was granted.
    fs::remove(library.folder());
    // The remove above works because nothing has been saved yet: fs::remove deletes a directory
    // only when it is empty. A file now holds the library's path, and its text must survive both
    // failed saves.
    std::ofstream(library.folder()) << "not a folder";

    auto direct = library.writeImage(quadrants(), {});
    ASSERT_FALSE(direct.ok());
    EXPECT_NE(direct.error().find(library.folder().string()), std::string::npos) << direct.error();

    // The outer optional says whether the completion has run, the inner Expected whether the write
    // succeeded.
    std::optional<Expected<std::string>> result;
    library.writeImageToSavedPhotosAlbum(quadrants(), {},
                                         [&](Expected<std::string> url) { result = std::move(url); });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(contents(library.folder()), "not a folder");
}

TEST_F(PhotoLibraryTest, QueuedWritesCompleteOnTheMainQueueAndSurviveTheLibrary) {
    const fs::path folder = dir_ / "lib";
    // Declared outside the block because the completion fills it in after the library has been
    // destroyed.
    std::optional<Expected<std::string>> first;
    {
        PhotoLibrary library(folder);
        auto jpeg = encodeJPEG(quadrants());
        ASSERT_TRUE(jpeg.ok());
        library.writeImageDataToSavedPhotosAlbum(*jpeg, cameraMetadata(),
                                                 [&](Expected<std::string> url) { first = std::move(url); });
        library.writeImageToSavedPhotosAlbum(quadrants(), {});
        // The library goes away with both writes still queued.
    }
    // Read straight after the block without waiting, so the library's destructor must have
    // finished both queued writes. The completion is still pending, since the main queue has not
    // run yet.
    EXPECT_EQ(filesIn(folder).size(), 2u);
    EXPECT_FALSE(first.has_value()) << "completions run on the main queue";
    loop_.runPending();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->ok()) << first->error();

    PhotoLibrary library(folder);
    std::optional<Expected<PropertyDictionary>> answer;
    library.assetForURL(**first, [&](Expected<PropertyDictionary> props) { answer = std::move(props); });
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->ok()) << answer->error();
    EXPECT_NE((*answer)->dictionary(kImagePropertyGPSDictionary), nullptr);
}

// Stands for whatever a completion keeps alive (a screen that owns the library, say): notes the
// thread on which each live copy of it goes away.
struct ReleaseRecorder {
    // Shared by every copy of a recorder, so releases are collected in one list that outlasts the
    // copies.
    std::shared_ptr<std::vector<std::thread::id>> releases = std::make_shared<std::vector<std::thread::id>>();
    bool live = true;
    ReleaseRecorder() = default;
    ReleaseRecorder(const ReleaseRecorder&) = default;
    // A move hands over the duty to report: the source stops being live, so its destruction adds
    // nothing. Only copies that still hold something count, however often a completion is moved
    // between queues.
    ReleaseRecorder(ReleaseRecorder&& other) noexcept : releases(other.releases), live(other.live) {
        other.live = false;
    }
    ~ReleaseRecorder() {
        if (live) releases->push_back(std::this_thread::get_id());
    }
};

TEST_F(PhotoLibraryTest, CompletionsAreReleasedOnTheMainQueueOnly) {
    // Were a copy released on the library's thread, a completion holding the last reference to the
    // library's owner would destroy the library there, and it would wait for its own thread.
    PhotoLibrary library(dir_ / "lib");
    ReleaseRecorder recorder;
    auto releases = recorder.releases;
    int answers = 0;
    library.writeImageToSavedPhotosAlbum(quadrants(), {}, [recorder, &answers](auto) { ++answers; });
    library.assetForURL("file:///nowhere.jpg", [recorder, &answers](auto) { ++answers; });
    // Cleared after both lambdas have copied the recorder, so their copies stay live while this
    // local one will not report. Clearing it earlier would leave nothing to observe.
    recorder.live = false;
    // Waiting for the two answers is not enough, because a completion may be destroyed only after
    // it has been called. At least two releases are due, one for each lambda; extra copies on the
    // way may add more.
    ASSERT_TRUE(runUntil([&] { return answers == 2 && releases->size() >= 2; }));
    for (const auto& id : *releases) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(PhotoLibraryTest, ReferenceURLsRoundTripAndRefuseOtherAddresses) {
    // The name holds a space, non-ASCII letters and a literal percent sign, which itself has to be
    // escaped or decoding would take it for the start of an escape. The file is never created:
    // converting between path and URL works without it, reading properties does not.
    const fs::path path = dir_ / "Ardeno Film" / "été 100%.jpg";
    std::string url = PhotoLibrary::assetURLForPath(path);
    EXPECT_EQ(url.rfind("file:///", 0), 0u);
    EXPECT_EQ(url.find(' '), std::string::npos) << url;
    EXPECT_NE(url.find("Ardeno%20Film"), std::string::npos) << url;
    auto back = PhotoLibrary::pathForAssetURL(url);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, path);

    for (const char* bad :
         {"https://example.com/a.jpg", "assets-library://asset/asset.JPG?id=1", "", "/tmp/a.jpg"})
        EXPECT_FALSE(PhotoLibrary::pathForAssetURL(bad).ok()) << bad;
    EXPECT_FALSE(PhotoLibrary::propertiesForAssetURL(url).ok()) << "the file does not exist";
}

TEST_F(PhotoLibraryTest, DefaultFolderHonoursOverrideAndPicturesFolder) {
    const char* savedLibrary = std::getenv("ARDENO_LIBRARY_DIR");
    const char* savedPictures = std::getenv("XDG_PICTURES_DIR");
    std::string library = savedLibrary ? savedLibrary : "", pictures = savedPictures ? savedPictures : "";

    setenv("ARDENO_LIBRARY_DIR", "/srv/photos", 1);
    EXPECT_EQ(PhotoLibrary::defaultFolder(), fs::path("/srv/photos"));
    unsetenv("ARDENO_LIBRARY_DIR");
    setenv("XDG_PICTURES_DIR", "/home/u/Bilder", 1);
    // The override is used exactly as given, while the pictures folder gets an "Ardeno Film"
    // subfolder. The second call must see the changed variables, so the folder cannot be
    // remembered from the first.
    EXPECT_EQ(PhotoLibrary::defaultFolder(), fs::path("/home/u/Bilder/Ardeno Film"));

    if (savedLibrary)
        setenv("ARDENO_LIBRARY_DIR", library.c_str(), 1);
    else
        unsetenv("ARDENO_LIBRARY_DIR");
    if (savedPictures)
        setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    else
        unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
}  // namespace ardeno
