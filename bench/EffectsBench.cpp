// The editor's effects at full resolution: the Mood effect on 2048 x 1536 and 4096 x 3072 working
// images ("ResizeMoodMaxSize" 1, so it runs at full size; mean of two runs in a child process, with
// its peak resident memory and the resident memory once the work has been idle for a while, with
// the pool's large idle framebuffers given back and, for comparison, kept as they used to be),
// each beside one pass-through render of the same size (upload, one pass, readback), the Mood's
// difference from its step-by-step reference composition at 4096 x 3072, and the bake of every
// edit tool on a 4096 x 3072 working image: confirm as the user waits for it (the tool's passes, then the
// tiers rebuilt from the new working image and the preview redrawn), beside that rebuild alone and
// the JPEG round trip it starts with.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchPhoto.h"
#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelFramebufferCache.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/FilmCatalogue.h"
#include "app/MoodEffect.h"
#include "app/ViewController.h"
#include "platform/ImageCodec.h"
#include "platform/MainQueue.h"

using namespace ardeno;

namespace {

Image benchPhoto(int width, int height) { return Image(benchBitmap(width, height)); }

// An editor on the 736-point phone with "ResizeMoodMaxSize" 1 and a film chosen, as a person
// would have it when confirming a tool.
struct Editor {
    RunLoop loop;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ardeno-effects-bench-" + std::to_string(getpid()));
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<Application> application;
    std::unique_ptr<ViewController> editor;
    Image photo = benchPhoto(4096, 3072);

    Editor() {
        MainQueue::install(&loop);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "Documents");
        defaults = std::make_unique<UserDefaults>(dir / "config");
        defaults->setInteger(1, kResizeMoodMaxSizeKey);
        app = std::make_unique<AppDelegate>(*defaults, dir / "Documents");
        const DeviceProfile device = DeviceProfile::parse("phone-736@3").value();
        application = std::make_unique<Application>(device);
        app->application(*application);
        editor = std::make_unique<ViewController>(*app, device);
        editor->previewView()->setPresenter([](const Bitmap&) {});
        editor->viewDidLoad();
        open(photo);
        editor->didSelectRowAtIndexPath(editor->filterTableFilter, 2);
    }
    ~Editor() { std::filesystem::remove_all(dir); }
    void open(const Image& image) {
        editor->setFrameImageResize(image);
        editor->pickedPhoto();
    }
    static Editor& shared() {
        static Editor e;
        return e;
    }
};

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Upload, one pass-through pass, readback.
void passThrough(const Image& image) {
    auto picture = std::make_shared<prismel::PrismelPicture>(image);
    auto filter = std::make_shared<prismel::PrismelFilter>();
    picture->addTarget(filter);
    filter->useNextFrameForImageCapture();
    picture->processImage();
    benchmark::DoNotOptimize(filter->imageFromCurrentFramebuffer().bitmap().data());
    picture->removeAllTargets();
}

double residentMegabytes() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
}

// The Mood measurement itself, run in a child process of its own: a read-back that outlasts the
// engine's capture wait leaves the effect an empty image, which stops the program, and that must
// not take the other measurements with it. Prints "pass_s mood_s radius peak_MB rest_MB first_s"
// on success. keepIdle: the pool keeps every idle framebuffer for good, as it did before large ones
// were given back.
int moodChild(int width, int runs, bool keepIdle) {
    if (keepIdle)
        prismel::PrismelContext::sharedFramebufferCache().setLargeFramebufferPolicy(
            SIZE_MAX, prismel::PrismelFramebufferCache::kDefaultLargeFramebufferIdleDelay);
    Editor& e = Editor::shared();
    const int height = width * 3 / 4;
    const Image image = width == 4096 ? e.photo : benchPhoto(width, height);
    e.editor->setFrameImageResize(image);
    e.editor->checkMoodRadius({static_cast<double>(width), static_cast<double>(height)});
    passThrough(image);  // warm the programs and the framebuffer cache
    double pass = 0;
    for (int i = 0; i < 3; ++i) pass += seconds([&] { passThrough(image); }) / 3;
    // The first Mood of the process also compiles its programs; it is timed apart, and the runs
    // compared with the warm pass-through come after it.
    const auto moodOnce = [&] {
        return seconds([&] { benchmark::DoNotOptimize(e.editor->fullResolutionMood().bitmap().data()); });
    };
    const double first = moodOnce();
    double mood = 0;
    for (int i = 0; i < runs; ++i) mood += moodOnce() / runs;
    // At rest: the work done and idle for longer than the pool's idle delay.
    std::this_thread::sleep_for(prismel::PrismelFramebufferCache::kDefaultLargeFramebufferIdleDelay * 2);
    prismel::dispatchSyncOnProcessingQueue([] {});
    std::printf("%.6f %.6f %.2f %.1f %.1f %.6f\n", pass, mood, e.editor->radiusOriginal(),
                peakResidentMegabytes(), residentMegabytes(), first);
    std::fflush(stdout);
    return 0;
}

// The Mood as drawn against the step-by-step reference on the same working image: the mean and
// the largest difference of any colour channel, in levels. Prints "mean max".
int moodAccuracyChild(int width) {
    Editor& e = Editor::shared();
    const int height = width * 3 / 4;
    const Image image = width == 4096 ? e.photo : benchPhoto(width, height);
    const float radius = moodRadiusForSize({static_cast<double>(width), static_cast<double>(height)}, 1);
    auto fast = moodEffect(image, radius);
    auto exact = exactMoodEffect(image, radius);
    if (!fast || !exact) return 1;
    const Bitmap a = fast->bitmap().toRGBA(), b = exact->bitmap().toRGBA();
    if (a.width() != b.width() || a.height() != b.height()) return 1;
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const std::uint8_t *p = a.row(y), *q = b.row(y);
        for (int x = 0; x < a.width(); ++x)
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(p[x * 4 + k] - q[x * 4 + k]);
                sum += d;
                largest = std::max(largest, d);
            }
    }
    std::printf("%.4f %d\n", sum / (3.0 * a.width() * a.height()), largest);
    std::fflush(stdout);
    return 0;
}

struct ChildResult {
    bool ok = false;
    std::string output;
    int status = 0;
};

ChildResult runChild(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    ChildResult result;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    // A child that stopped did not clean up after itself.
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("ardeno-effects-bench-" + std::to_string(pid)));
    result.ok = WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
    return result;
}

void BM_FullResolutionMood(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const bool keepIdle = state.range(1) != 0;
    for (auto _ : state) {
        const ChildResult child = runChild({"bench_EffectsBench", "--mood-child", std::to_string(width), "2",
                                            keepIdle ? "keep-idle" : "trim"});
        double pass = 0, mood = 0, radius = 0, peak = 0, rest = 0, first = 0;
        if (!child.ok || std::sscanf(child.output.c_str(), "%lf %lf %lf %lf %lf %lf", &pass, &mood, &radius,
                                     &peak, &rest, &first) != 6) {
            state.SkipWithError(("the Mood run stopped (wait status " + std::to_string(child.status) +
                                 "): a read-back outlasted the capture wait")
                                    .c_str());
            return;
        }
        state.SetIterationTime(mood);
        state.counters["radius"] = radius;
        state.counters["pass_ms"] = pass * 1e3;
        state.counters["x_pass"] = mood / pass;
        state.counters["peak_MB"] = peak;
        state.counters["rest_MB"] = rest;
        state.counters["first_ms"] = first * 1e3;
    }
}

// The full-resolution Mood's difference from the reference composition (goal: mean at most 1 level,
// largest at most 3); the time is the two effects together and means nothing.
void BM_FullResolutionMoodAgainstReference(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const ChildResult child =
            runChild({"bench_EffectsBench", "--mood-accuracy-child", std::to_string(width)});
        double mean = 0;
        int largest = 0;
        if (!child.ok || std::sscanf(child.output.c_str(), "%lf %d", &mean, &largest) != 2) {
            state.SkipWithError("the Mood comparison stopped");
            return;
        }
        state.counters["mean_levels"] = mean;
        state.counters["max_levels"] = largest;
    }
}

using ButtonOf = Button EditToolPanel::*;

// One confirm of a tool on the 4096 x 3072 working image, the tool opened and its slider moved as
// a person would; the working image is put back between runs, outside the timing. The first bake
// of a run is timed apart ("first_ms"): it also compiles the tool's shaders and fills the buffer
// pools, once a session, as the pass-through it is compared with is timed after a warm-up.
void benchBake(benchmark::State& state, ButtonOf button, double value) {
    Editor& e = Editor::shared();
    ViewController& editor = *e.editor;
    const auto openTool = [&] {
        e.open(e.photo);
        editor.editTools().editOpen(editor.editTools().*button);
        if (button == &EditToolPanel::editButtonLeak) editor.presentedAlert->press("Light Leaks 1");
        if (editor.editTools().editTool() == EditCode::Crop) {
            // A square of half the box's width, dragged by its bottom-right corner.
            const Rect box = editor.cropTool().cropBottomView.frame;
            PanGesture drag;
            drag.viewTag = 3;
            drag.location = {box.width / 2, box.width / 2};
            drag.translation = {-box.width / 2, -box.width / 2};
            editor.cropTool().panCircleView(drag);
        } else if (value >= 0 || editor.editTools().editSlider.minimumValue < 0) {
            editor.editTools().editSliderValueChanged(value);
        }
    };
    openTool();
    const double first = seconds([&] { editor.editTools().editSaveAction(); });
    for (auto _ : state) {
        state.PauseTiming();
        openTool();
        state.ResumeTiming();
        editor.editTools().editSaveAction();
    }
    state.counters["MP"] = 4096.0 * 3072 / 1e6;
    state.counters["first_ms"] = first * 1e3;
}

// What every bake ends with: the tiers rebuilt from the working image and the preview redrawn.
void BM_TierRebuildAlone(benchmark::State& state) {
    Editor& e = Editor::shared();
    for (auto _ : state) {
        state.PauseTiming();
        e.editor->setFrameImageResize(e.photo);
        e.editor->setIsEditing(true);
        state.ResumeTiming();
        e.editor->pickedPhoto();
        e.editor->updatePreview();
        e.editor->finishPendingPreview();  // the refresh draws on the processing queue
        e.editor->setIsEditing(false);
    }
}

// The first step of the tier rebuild, the quality 0.7 round trip of the 4096 x 3072 working image:
// one encode and decode (0) beside the same done in halves on two threads (1).
void BM_PreviewTierJPEGRoundTrip(benchmark::State& state) {
    const Image photo = benchPhoto(4096, 3072);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            auto jpeg = encodeJPEG(photo, JPEGOptions{70});
            benchmark::DoNotOptimize(decodeImage(*jpeg)->bitmap().data());
        } else {
            benchmark::DoNotOptimize(jpegRoundTrip(photo, JPEGOptions{70})->bitmap().data());
        }
    }
}

void BM_RotateFlipQuarterTurn(benchmark::State& state) {
    Editor& e = Editor::shared();
    e.editor->editTools().editOpen(e.editor->editTools().editButtonRotateFlip);
    for (auto _ : state) {
        state.PauseTiming();
        e.open(e.photo);
        state.ResumeTiming();
        e.editor->editTools().rotate90Action();
    }
}

}  // namespace

BENCHMARK(BM_FullResolutionMood)
    ->ArgNames({"width", "keep_idle"})
    ->Args({2048, 0})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_FullResolutionMoodAgainstReference)
    ->ArgName("width")
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PreviewTierJPEGRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TierRebuildAlone)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Exposure, &EditToolPanel::editButtonExposure, 0.3)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Brightness, &EditToolPanel::editButtonBrightness, 0.2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Contrast, &EditToolPanel::editButtonContrast, 0.3)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Saturation, &EditToolPanel::editButtonSaturation, 0.5)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Vignette, &EditToolPanel::editButtonVignette, 0.5)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Sharpen, &EditToolPanel::editButtonSharpen, 0.3)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Temperature, &EditToolPanel::editButtonTemperature, 70)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Highlights, &EditToolPanel::editButtonHighlights, 0.5)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Shadows, &EditToolPanel::editButtonShadows, 0.5)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Grain, &EditToolPanel::editButtonGrain, 5)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, LightLeaks1, &EditToolPanel::editButtonLeak, 6)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, DustScratch, &EditToolPanel::editButtonDustScratch, 6)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Frames, &EditToolPanel::editButtonLeak2, -1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(benchBake, Crop, &EditToolPanel::editButtonCrop, -1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RotateFlipQuarterTurn)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--mood-child")
        return moodChild(std::atoi(argv[2]), std::atoi(argv[3]), std::string(argv[4]) == "keep-idle");
    if (argc == 3 && std::string(argv[1]) == "--mood-accuracy-child")
        return moodAccuracyChild(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
