// Opens the camera screen without a window: the live preview through a film is written as a PNG
// and one photo is taken into a library folder. A way to try a webcam, or the test pattern
// (ARDENO_CAMERA=test), before or without the desktop application.
//   ardeno-camera-shot [--film TLVN_03.jpg] [--strength 7] [--preview out.png] [--photos DIR]
//                      [--size 640x480|1280x720|1920x1080|Photo] [--square]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/AppDelegate.h"
#include "app/FilmCatalogue.h"
#include "app/PhotoViewController.h"
#include "platform/ImageCodec.h"
#include "platform/MainQueue.h"

using namespace ardeno;

// Parses the options, then drives a PhotoViewController by hand on a local RunLoop: it sets film,
// size and strength, waits for preview frames, writes the latest one as a PNG, takes one photo and
// prints the resulting paths. The presenter callback hands frames to the main flow through a
// bitmap and a counter guarded by one mutex. Exit code 2 means a bad command line, and 1 means no
// camera, no frame or an unwritable preview.
int main(int argc, char** argv) {
    std::string film = "TLVN_03.jpg", size = prismel::kCaptureSessionPresetPhoto;
    std::filesystem::path preview = "camera-preview.png", photos = "camera-photos";
    int strength = 7;
    bool square = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop's own index, so the value is not parsed again as an option: for
        // "--strength 5" at i = 1 it returns argv[2] and leaves i at 2, and the loop goes on at 3.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--film")
            film = next();
        else if (a == "--strength")
            strength = std::atoi(next().c_str());
        else if (a == "--preview")
            preview = next();
        else if (a == "--photos")
            photos = next();
        else if (a == "--size")
            size = next();
        else if (a == "--square")
            square = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // Checked before any folder is created, so this exit leaves nothing on disk.
    if (!PhotoViewController::isCameraAvailable()) {
        std::fprintf(stderr, "No camera found (set ARDENO_CAMERA=test for the test pattern)\n");
        return 1;
    }

    RunLoop loop;
    MainQueue::install(&loop);
    // Settings and documents go to a scratch folder that is deleted at the end; the preview and
    // photos have their own paths and stay.
    const auto dir = std::filesystem::temp_directory_path() / "ardeno-camera-shot";
    std::filesystem::create_directories(dir / "Documents");
    UserDefaults defaults(dir / "config");
    defaults.setInteger(square ? 3 : 1, kGridKey);
    defaults.setBool(false, kFrontCameraKey);
    AppDelegate app(defaults, dir / "Documents");
    {
        PhotoViewController screen(app, DeviceProfile::parse("phone-736@3").value());
        screen.setStartingFilmChoice({film, "Tolvenna", 10});
        screen.setPhotoLibrary(std::make_shared<PhotoLibrary>(photos));
        screen.setLocationService(std::make_shared<FixedLocationService>(std::nullopt));
        screen.setSessionPreset(size);
        std::mutex mutex;
        Bitmap last;
        int frames = 0;
        screen.previewView()->setPresenter([&](const Bitmap& b) {
            std::lock_guard lock(mutex);
            last = b;
            ++frames;
        });
        screen.viewDidLoad();
        // Moves the slider and then releases it, the sequence a finger drag would give.
        screen.sliderValueChanged(strength);
        screen.sliderTouchUp();
        // Waits for ten frames or ten seconds, whichever comes first. If only four frames arrive
        // in time, the fourth is still written; only an empty bitmap counts as failure.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        loop.runUntil([&] {
            std::lock_guard lock(mutex);
            return frames >= 10 || std::chrono::steady_clock::now() > deadline;
        });
        {
            std::lock_guard lock(mutex);
            if (last.empty()) {
                std::fprintf(stderr, "No frame arrived from the camera.\n");
                for (const auto& notice : screen.notices.notices)
                    std::fprintf(stderr, "%s\n", notice.text.c_str());
                return 1;
            }
            // Encoded under the lock, so the presenter cannot replace the bitmap midway.
            auto png = encodePNG(last);
            if (!png || !writeFileAtomically(preview, *png)) {
                std::fprintf(stderr, "%s: cannot write\n", preview.c_str());
                return 1;
            }
        }
        screen.takePhotoNow();
        // The loop has to keep running until the capture ends, because the notices and saved paths
        // are read right after.
        loop.runUntil([&] { return !screen.isCapturing(); });
        for (const auto& notice : screen.notices.notices) std::printf("%s\n", notice.text.c_str());
        std::printf("preview: %s\n", preview.c_str());
        for (const auto& url : screen.savedAssetURLs()) std::printf("photo: %s\n", url.c_str());
        screen.dismissSelf();
    }
    // The screen was destroyed with the block above, while the queue still had its loop. Clearing
    // the pointer here keeps it from outliving the local loop.
    MainQueue::install(nullptr);
    std::filesystem::remove_all(dir);
    return 0;
}
