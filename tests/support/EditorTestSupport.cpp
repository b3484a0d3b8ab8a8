/*
 * Builds the app objects an editor screen needs, drives the screen through its appearance calls
 * and captures the frames its preview presents. The constructor sets up the main queue, settings,
 * app delegate and application; startEditor must then run before a photo is opened. Presented
 * frames land in a mutex-guarded bitmap that is read once pending preview work is done. A direct
 * engine render and a generated gradient photo supply the expected picture and the input.
 */
#include "EditorTestSupport.h"

#include <cmath>

#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"

namespace ardeno::test {

EditorTest::EditorTest(const std::string& profile) : profile_(profile) {
    MainQueue::install(&loop_);
    defaults_ = std::make_unique<UserDefaults>(dir_.path() / "config");
    app_ = std::make_unique<AppDelegate>(*defaults_, dir_.path() / "Documents");
    std::filesystem::create_directories(dir_.path() / "Documents");
    application_ = std::make_unique<Application>(DeviceProfile::parse(profile_).value());
    app_->application(*application_);
}

EditorTest::~EditorTest() {
    // The editor goes first, while the main queue is still installed and the mutex and bitmap its
    // presenter writes to still exist. Left to member order, those two would be destroyed before
    // it.
    editor_.reset();
    MainQueue::install(nullptr);
}

ViewController& EditorTest::startEditor() {
    const auto device = DeviceProfile::parse(profile_).value();
    if (device.isTablet())
        editor_ = std::make_unique<iPadViewController>(*app_, device);
    else
        editor_ = std::make_unique<ViewController>(*app_, device);
    // Installed before viewDidLoad so that no early frame is missed.
    editor_->previewView()->setPresenter([this](const Bitmap& frame) {
        std::lock_guard lock(frameMutex_);
        lastFrame_ = frame;
    });
    editor_->viewDidLoad();
    editor_->viewWillAppear();
    editor_->viewDidAppear();
    return *editor_;
}

// Needs startEditor to have run, as editor_ is used unchecked. The image is set before pickedPhoto
// is called.
void EditorTest::openPhoto(const Image& image) {
    editor_->setFrameImageResize(image);
    editor_->pickedPhoto();
}

Bitmap EditorTest::presentedFrame() {
    // Order matters: the editor first finishes its pending preview, then the processing queue is
    // drained, and only then is the frame read. Without an editor the result is an empty bitmap.
    if (editor_) editor_->finishPendingPreview();
    prismel::dispatchSyncOnProcessingQueue([] {});
    std::lock_guard lock(frameMutex_);
    return lastFrame_;
}

Bitmap EditorTest::filmLook(const Image& image, const std::string& film, int strength) {
    auto lookup =
        prismel::PrismelFilmLookupFilter::create(prismel::PrismelFilmLook::forTable(film, strength)).value();
    auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
    exposure->setExposure(-0.1);
    auto picture = std::make_shared<prismel::PrismelPicture>(image);
    picture->addTarget(exposure);
    exposure->addTarget(lookup);
    lookup->useNextFrameForImageCapture();
    picture->processImage();
    Bitmap result = lookup->imageFromCurrentFramebuffer().bitmap();
    picture->removeAllTargets();
    exposure->removeAllTargets();
    return result;
}

Image gradientPhoto(int width, int height, ImageOrientation orientation) {
    return Image(makeBitmap(width, height,
                            [&](int x, int y) {
                                // Sampled at pixel centres, so u and v stay strictly between 0 and
                                // 1. Red stays within 40 to 220, green 30 to 220 and blue 50 to
                                // 200, so no channel clips.
                                const double u = (x + 0.5) / width, v = (y + 0.5) / height;
                                return RGBA{static_cast<int>(40 + 180 * u), static_cast<int>(30 + 190 * v),
                                            static_cast<int>(200 - 150 * u * v), 255};
                            }),
                 1.0, orientation);
}

}  // namespace ardeno::test
