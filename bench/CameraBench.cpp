// The live camera with the film on: frames presented per second and the lag from a frame's arrival
// at the appsink to its presentation, with a 1280 x 720 test source offering 30 frames per second
// through exposure −0.1 and a film at full strength into a 1280 x 720 view (one fused pass, as the
// camera screen draws it, and two passes for comparison); the time a still takes, from the request
// to the film's image read back, as the next live frame at 640 x 480 and at the stand-in's photo
// mode (1920 x 1440 MJPEG: the preview stops, a one-shot pipeline opens, encodes and decodes its
// frames, the preview restarts); and the time from the shutter to the saved file at 1920 x 1080
// through the camera screen (capture, chain at full size, readback, JPEG, metadata, library write).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "Linux/PrismelStillCamera.h"
#include "Linux/PrismelView.h"
#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "app/AppDelegate.h"
#include "app/PhotoViewController.h"
#include "platform/MainQueue.h"

using namespace ardeno;
using Clock = std::chrono::steady_clock;

namespace {

void useTestCamera(
    std::vector<prismel::PrismelCaptureMode> modes = prismel::PrismelCaptureDevice::standInModes()) {
    prismel::PrismelCaptureDevice::overrideDevicesForTesting(std::vector<prismel::PrismelCaptureDevicePtr>{
        prismel::PrismelCaptureDevice::testPattern(prismel::backPosition, 0, "Test back", std::move(modes))});
}

// state.range(0): 2 the camera's chain (the exposure inside the film's pass), 1 the exposure and the
// film as two passes, 0 the camera straight into the view (the floor).
void BM_LivePreview720p30(benchmark::State& state) {
    const bool withFilm = state.range(0) != 0, fused = state.range(0) == 2;
    useTestCamera();
    auto camera =
        prismel::PrismelStillCamera::create(prismel::kCaptureSessionPreset1280x720, prismel::backPosition);
    if (!camera) {
        state.SkipWithError("no camera");
        return;
    }
    camera->setFrameRate(30);
    camera->setOutputImageOrientation(3);
    auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
    exposure->setExposure(-0.1);
    auto lookup = prismel::PrismelFilmLookupFilter::create(
                      prismel::PrismelFilmLook::forTable("TLVN_03.jpg", 10), fused ? -0.1 : 0.0)
                      .value();
    auto view = std::make_shared<prismel::PrismelView>(prismel::Size{1280, 720});
    std::mutex mutex;
    std::vector<double> lags;
    std::atomic<int> presented = 0;
    view->setPresenter([&](const Bitmap&) {
        const double lag =
            std::chrono::duration<double, std::milli>(Clock::now() - camera->currentFrameArrival()).count();
        std::lock_guard lock(mutex);
        lags.push_back(lag);
        ++presented;
    });
    if (fused) {
        camera->addTarget(lookup);
        lookup->addTarget(view);
    } else if (withFilm) {
        camera->addTarget(exposure);
        exposure->addTarget(lookup);
        lookup->addTarget(view);
    } else {
        camera->addTarget(view);
    }
    camera->setRunBenchmark(true);
    camera->startCameraCapture();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm up: programs, pool, first frames

    const auto seconds = std::chrono::seconds(5);
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            lags.clear();
        }
        presented = 0;
        camera->resetBenchmarkAverage();
        const auto delivered0 = camera->numberOfFramesDelivered(), dropped0 = camera->numberOfFramesDropped();
        std::this_thread::sleep_for(seconds);
        const double s = std::chrono::duration<double>(seconds).count();
        std::lock_guard lock(mutex);
        std::vector<double> sorted = lags;
        std::sort(sorted.begin(), sorted.end());
        state.counters["offered_fps"] =
            static_cast<double>(camera->numberOfFramesDelivered() - delivered0) / s;
        state.counters["presented_fps"] = presented / s;
        state.counters["dropped"] = static_cast<double>(camera->numberOfFramesDropped() - dropped0);
        double sum = 0;
        for (double l : sorted) sum += l;
        state.counters["lag_mean_ms"] = sorted.empty() ? 0 : sum / static_cast<double>(sorted.size());
        state.counters["frame_ms"] = camera->averageFrameDurationDuringCapture();
        state.counters["lag_p95_ms"] = sorted.empty() ? 0 : sorted[sorted.size() * 95 / 100];
    }
    camera->stopCameraCapture();
    camera->removeAllTargets();
    exposure->removeAllTargets();
    lookup->removeAllTargets();
}
BENCHMARK(BM_LivePreview720p30)->Arg(2)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// state.range(0): 1 the stand-in's modes (the photo at 1920 x 1440 MJPEG), 0 a camera whose only mode
// is its 640 x 480 preview (the photo is the next live frame).
void BM_StillAtPhotoMode(benchmark::State& state) {
    const bool photoMode = state.range(0) != 0;
    useTestCamera(photoMode ? prismel::PrismelCaptureDevice::standInModes()
                            : std::vector<prismel::PrismelCaptureMode>{{false, 640, 480}});
    RunLoop loop;
    MainQueue::install(&loop);
    auto camera =
        prismel::PrismelStillCamera::create(prismel::kCaptureSessionPreset640x480, prismel::backPosition);
    if (!camera) {
        state.SkipWithError("no camera");
        MainQueue::install(nullptr);
        return;
    }
    camera->setOutputImageOrientation(3);
    auto lookup =
        prismel::PrismelFilmLookupFilter::create(prismel::PrismelFilmLook::forTable("TLVN_03.jpg", 10), -0.1)
            .value();
    camera->addTarget(lookup);
    camera->startCameraCapture();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int width = 0;
    for (auto _ : state) {
        std::atomic<bool> done = false;
        const auto start = Clock::now();
        camera->capturePhotoAsImageProcessedUpToFilter(lookup, [&](Image image, auto error) {
            if (!error) width = image.bitmap().width();
            done = true;
        });
        while (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["width"] = width;
    camera->stopCameraCapture();
    camera->removeAllTargets();
    lookup->removeAllTargets();
    MainQueue::install(nullptr);
}
BENCHMARK(BM_StillAtPhotoMode)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_ShutterToFile1080p(benchmark::State& state) {
    // The preview's own size is the largest mode, as before stills had modes of their own.
    useTestCamera({{false, 1920, 1080}});
    RunLoop loop;
    MainQueue::install(&loop);
    const auto dir = std::filesystem::temp_directory_path() / "ardeno-camera-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Documents");
    {
        UserDefaults defaults(dir / "config");
        AppDelegate app(defaults, dir / "Documents");
        auto scheduler = std::make_shared<ManualScheduler>();
        PhotoViewController screen(app, DeviceProfile::parse("phone-736@3").value());
        screen.setStartingFilmChoice({"TLVN_03.jpg", "Tolvenna", 10});
        screen.setPhotoLibrary(std::make_shared<PhotoLibrary>(dir / "Pictures"));
        screen.setLocationService(std::make_shared<FixedLocationService>(std::nullopt));
        screen.setAccelerometer(std::make_shared<UprightAccelerometer>());
        screen.setScheduler(scheduler);
        screen.setSessionPreset(prismel::kCaptureSessionPreset1920x1080);
        screen.previewView()->setPresenter([](const Bitmap&) {});
        screen.viewDidLoad();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (auto _ : state) {
            const auto saved = screen.savedAssetURLs().size();
            const auto start = Clock::now();
            screen.takePhotoNow();
            loop.runUntil([&] { return screen.savedAssetURLs().size() > saved || !screen.isCapturing(); });
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            if (screen.savedAssetURLs().size() == saved)
                state.SkipWithError(
                    screen.notices.notices.empty() ? "no photo" : screen.notices.notices.back().text.c_str());
        }
        screen.dismissSelf();
    }
    MainQueue::install(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ShutterToFile1080p)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
