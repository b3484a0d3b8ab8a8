// The editor window's strength slider at a 1280 x 800 preview: the time from a slider change to
// the new frame painted in the window, beside the engine's bare work for the same preview (the
// same chain drawn into a view of the same size and read back), and the frames per second painted
// while the slider is dragged without pause. Runs on a display (bench/window-bench.sh starts a
// virtual one); prints one line per figure.
#include <adwaita.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelContext.h"
#include "PrismelFilmLookupFilter.h"
#include "app/EditSession.h"
#include "gtk/ArdenoApplication.h"
#include "gtk/EditorWindow.h"
#include "gtk/GlibMainQueue.h"

using namespace ardeno;
using namespace ardeno::gtk;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1280, kHeight = 800;

bool runUntil(const std::function<bool()>& done, double seconds = 30) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time used so far, in milliseconds: by the calling thread or by the whole process.
double cpuMs(clockid_t which) {
    timespec t{};
    clock_gettime(which, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    chooseRendererForSoftwareGL();
    std::printf("GTK renderer: %s\n", g_getenv("GSK_RENDERER") ? g_getenv("GSK_RENDERER") : "default");
    adw_init();
    Gtk::init_gtkmm_internals();
    loadResources();
    GlibMainQueue queue;
    MainQueue::install(&queue);

    const auto dir = std::filesystem::temp_directory_path() / "ardeno-window-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Documents");
    UserDefaults defaults(dir / "config");
    AppDelegate delegate(defaults, dir / "Documents");
    ardeno::Application shell;
    EditorStartServices services;
    services.library = std::make_shared<PhotoLibrary>(dir / "library");
    services.location = std::make_shared<FixedLocationService>(std::nullopt);
    services.fixedLocation = true;

    // A window whose preview area is 1280 x 800 pixels: measured once, then made again at the size
    // that gives it.
    std::unique_ptr<EditorWindow> window;
    int width = kWidth, height = kHeight + 300;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (window) {
            window->set_visible(false);
            window.reset();
        }
        window =
            std::make_unique<EditorWindow>(delegate, shell, EditorWindowOptions{width, height, services});
        window->present();
        PreviewArea& area = window->preview();
        runUntil([&] { return area.pixelWidth() > 0; });
        for (int k = 0; k < 50; ++k) g_main_context_iteration(nullptr, FALSE);
        const int dw = kWidth - area.pixelWidth(), dh = kHeight - area.pixelHeight();
        if (dw == 0 && dh == 0) break;
        width += dw / area.get_scale_factor();
        height += dh / area.get_scale_factor();
    }
    PreviewArea& preview = window->preview();
    if (preview.pixelWidth() != kWidth || preview.pixelHeight() != kHeight) {
        std::fprintf(stderr, "the preview area is %d x %d, not %d x %d (is the screen large enough?)\n",
                     preview.pixelWidth(), preview.pixelHeight(), kWidth, kHeight);
        return 1;
    }
    runUntil([&] {
        auto t = preview.texture();
        return t && t->get_width() == kWidth && t->get_height() == kHeight;
    });

    ViewController& editor = window->editor();
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 2);

    // Painted frames: the frame clock's paint after a new texture reached the area.
    auto clock = window->get_frame_clock();
    std::uint64_t painted = 0;
    std::uint64_t texturesAtPaint = preview.framesShown();
    // When the frame clock began the frame that painted the newest texture, and when it was painted.
    Clock::time_point frameBegan{}, paintedAt{};
    struct FrameStart {
        PreviewArea* area;
        const std::uint64_t* texturesAtPaint;
        Clock::time_point* began;
    } frameStart{&preview, &texturesAtPaint, &frameBegan};
    g_signal_connect_swapped(clock->gobj(), "before-paint", G_CALLBACK(+[](FrameStart* f) {
                                 if (f->area->framesShown() != *f->texturesAtPaint) *f->began = Clock::now();
                             }),
                             &frameStart);
    // Connected after GTK's own handler, so it runs once the surface has been drawn.
    clock->signal_paint().connect(
        [&] {
            if (preview.framesShown() != texturesAtPaint) {
                texturesAtPaint = preview.framesShown();
                paintedAt = Clock::now();
                ++painted;
            }
        },
        true);

    // 1. Slider change → new frame painted, one change at a time.
    FilmPanel& films = window->filmPanel();
    std::vector<double> latencies, inEditor, toTexture, clockWait, paint;
    editor.sliderTouchDown();
    for (int i = 0; i < 30; ++i) {
        const std::uint64_t before = painted, texturesBefore = preview.framesShown();
        const auto start = Clock::now();
        editor.sliderValueChanged(i % 2 ? 3.2 : 7.6);
        inEditor.push_back(ms(Clock::now() - start));
        std::optional<Clock::time_point> textured;
        runUntil([&] {
            if (!textured && preview.framesShown() > texturesBefore) textured = Clock::now();
            return painted > before;
        });
        latencies.push_back(ms(Clock::now() - start));
        toTexture.push_back(ms(textured.value_or(Clock::now()) - start));
        if (textured && frameBegan >= *textured && paintedAt >= frameBegan) {
            clockWait.push_back(ms(frameBegan - *textured));
            paint.push_back(ms(paintedAt - frameBegan));
        }
    }
    editor.sliderTouchUp();

    // 2. The engine's bare work for the same preview: the same chain (exposure and film in one pass)
    // into a 1280 x 800 view,
    // presented (read back) and waited for.
    std::vector<double> bare;
    {
        const auto& shown = editor.previewView();
        auto view = std::make_shared<prismel::PrismelView>(shown->bounds(), shown->contentScaleFactor());
        view->layoutSubviews();
        view->setPresenter([](const Bitmap&) {});
        for (int i = 0; i < 30; ++i) {
            const auto start = Clock::now();
            auto lookup =
                prismel::PrismelFilmLookupFilter::create(
                    prismel::PrismelFilmLook::forTable("TLVN_03.jpg", i % 2 ? 3 : 8), kChainExposure)
                    .value();
            lookup->forceProcessingAtSize(editor.sizeCompressed());
            auto picture = std::make_shared<prismel::PrismelPicture>(editor.frameImagePreview());
            picture->addTarget(lookup);
            lookup->addTarget(view);
            picture->processImage();
            prismel::dispatchSyncOnProcessingQueue([] {});
            bare.push_back(ms(Clock::now() - start));
            picture->removeAllTargets();
            lookup->removeAllTargets();
        }
    }

    // 2b. The floor for dragging: the same chain kept whole (photo uploaded, film group made once),
    // only drawn and presented again, as the editor's refresh does while a strength is dragged.
    std::vector<double> drawOnly;
    {
        const auto& shown = editor.previewView();
        auto view = std::make_shared<prismel::PrismelView>(shown->bounds(), shown->contentScaleFactor());
        view->layoutSubviews();
        view->setPresenter([](const Bitmap&) {});
        auto lookup = prismel::PrismelFilmLookupFilter::create(
                          prismel::PrismelFilmLook::forTable("TLVN_03.jpg", 3), kChainExposure)
                          .value();
        lookup->forceProcessingAtSize(editor.sizeCompressed());
        auto picture = std::make_shared<prismel::PrismelPicture>(editor.frameImagePreview());
        picture->addTarget(lookup);
        lookup->addTarget(view);
        for (int i = 0; i < 30; ++i) {
            const auto start = Clock::now();
            lookup->lookupImageSource()->processImage();
            picture->processImage();
            prismel::dispatchSyncOnProcessingQueue([] {});
            drawOnly.push_back(ms(Clock::now() - start));
        }
        picture->removeAllTargets();
        lookup->removeAllTargets();
    }

    // 3. Dragging: a new strength on every frame-clock tick for three seconds, back and forth over
    // the slider's tenths. (Values that round to the tenth already shown draw nothing, so a drag
    // of half a tenth a tick would paint at half the tick rate whatever the editor's speed.)
    editor.sliderTouchDown();
    int step = 0;
    const std::uint64_t paintedBefore = painted;
    auto tick = window->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        const int phase = step++ % 20;
        editor.sliderValueChanged(phase <= 10 ? phase : 20 - phase);
        return true;
    });
    const auto dragStart = Clock::now();
    const double mainCpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID),
                 processCpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    runUntil([&] { return Clock::now() - dragStart > std::chrono::seconds(3); }, 10);
    const double dragSeconds = std::chrono::duration<double>(Clock::now() - dragStart).count();
    const double mainCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - mainCpuStart,
                 processCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart;
    window->remove_tick_callback(tick);
    editor.sliderTouchUp();
    const double fps = (painted - paintedBefore) / dragSeconds;

    const double latency = median(latencies), engine = median(bare);
    std::printf("preview %d x %d (preview tier %.0f x %.0f)\n", kWidth, kHeight,
                editor.sizeCompressed().width, editor.sizeCompressed().height);
    std::printf("slider change to painted frame: %.1f ms (median of %zu)\n", latency, latencies.size());
    std::printf("  of which the editor's own preview refresh on the main thread: %.1f ms\n",
                median(inEditor));
    std::printf("  the frame drawn, presented and handed to the preview area: %.1f ms\n", median(toTexture));
    if (!clockWait.empty())
        std::printf(
            "  then the wait for the frame clock: %.1f ms, and GTK's frame (layout, paint, upload): %.1f "
            "ms\n",
            median(clockWait), median(paint));
    std::printf("engine's bare work, same preview: %.1f ms (median of %zu)\n", engine, bare.size());
    std::printf("ratio: %.2f\n", latency / engine);
    std::printf(
        "engine's draw alone, chain kept (the bound for dragging): %.1f ms (%.1f frames per second)\n",
        median(drawOnly), 1000.0 / median(drawOnly));
    std::printf(
        "dragging: %.1f frames per second painted (%d slider values, %llu frames dropped by the slot)\n", fps,
        step, static_cast<unsigned long long>(window->previewSlot().dropped()));
    // What each painted frame costs in CPU time, less sensitive to other work on the machine than
    // the frame rate: the main thread (GTK's paint) and the whole program (the engine included).
    const double framesPainted = std::max<double>(1, static_cast<double>(painted - paintedBefore));
    std::printf("  CPU per painted frame while dragging: main thread %.1f ms, whole program %.1f ms\n",
                mainCpu / framesPainted, processCpu / framesPainted);
    (void)films;
    window->set_visible(false);
    window.reset();
    std::filesystem::remove_all(dir);
    return 0;
}
