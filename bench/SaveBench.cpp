// One Save of the editor at 4096 x 3072 (the largest working image): the render through the film,
// the library photo and the documents' copy, as the render button runs it (without the overlay's
// thread), on the phone profile with "TLVN_03.jpg" chosen.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "BenchPhoto.h"
#include "app/AppDelegate.h"
#include "app/ViewController.h"
#include "platform/MainQueue.h"
#include "platform/PhotoLibrary.h"

using namespace ardeno;

namespace {

constexpr int kPhotoWidth = 4096, kPhotoHeight = 3072;

Image benchPhoto() { return Image(benchBitmap(kPhotoWidth, kPhotoHeight)); }

void BM_SavePhoto(benchmark::State& state) {
    RunLoop loop;
    MainQueue::install(&loop);
    const auto dir = std::filesystem::temp_directory_path() / "ardeno-save-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Documents");
    UserDefaults defaults(dir);
    AppDelegate app(defaults, dir / "Documents");
    ViewController editor(app, DeviceProfile::parse("phone-736@3").value());
    editor.previewView()->setPresenter([](const Bitmap&) {});
    editor.viewDidLoad();
    editor.setPhotoLibrary(std::make_shared<PhotoLibrary>(dir / "Pictures"));
    editor.setFrameImageResize(benchPhoto());
    editor.pickedPhoto();
    editor.chooseFilm("TLVN_03.jpg", 7);
    editor.finishPendingPreview();
    for (auto _ : state) {
        const RenderOutcome outcome = editor.savePhotoAction();
        if (!outcome.saved()) state.SkipWithError(outcome.failures.front().c_str());
        state.PauseTiming();
        // The photo written, so a Save that wrote nothing cannot pass for a fast one.
        state.counters["photo_MB"] =
            static_cast<double>(std::filesystem::file_size(dir / "Documents" / "ArdenoFilm.jpeg")) / 1e6;
        editor.closeRender();
        loop.runPending();
        std::filesystem::remove_all(dir / "Pictures");
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_SavePhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);

BENCHMARK_MAIN();
