// Throughput of every adjustment, blend, lookup, crop and blur filter: megapixels per second of input for
// one render at 4096 x 3072 (the picture is uploaded once, outside the timing; no readback), and
// the Gaussian blur at sigma 2, 5.2 and 60 on 2048 x 1536, alone and end to end (upload, blur,
// readback). With ARDENO_BENCH_BLUR_IMAGE set, the blur's input is also written there as a PNG,
// so that blur-vs-vips.sh can hand the same pixels to vips.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Linux/PrismelPicture.h"
#include "PrismelAlphaBlendFilter.h"
#include "PrismelBrightnessFilter.h"
#include "PrismelContext.h"
#include "PrismelContrastFilter.h"
#include "PrismelCropFilter.h"
#include "PrismelExposureFilter.h"
#include "PrismelGaussianBlurFilter.h"
#include "PrismelHighlightShadowFilter.h"
#include "PrismelLookupFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "PrismelSaturationFilter.h"
#include "PrismelScreenBlendFilter.h"
#include "PrismelSharpenFilter.h"
#include "PrismelVignetteFilter.h"
#include "PrismelWhiteBalanceFilter.h"
#include "platform/ImageCodec.h"
#include "platform/Resources.h"

using namespace prismel;

namespace {

ardeno::Bitmap noiseBitmap(int width, int height, unsigned seed) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(((i + seed) * 2654435761u) >> 24);
    return ardeno::Bitmap::rgba(width, height, std::move(px));
}

const ardeno::Bitmap& photo() {
    static const ardeno::Bitmap bitmap = noiseBitmap(4096, 3072, 0);
    return bitmap;
}

const ardeno::Bitmap& overlay() {
    static const ardeno::Bitmap bitmap = noiseBitmap(4096, 3072, 7);
    return bitmap;
}

const ardeno::Bitmap& blurInput() {
    static const ardeno::Bitmap bitmap = [] {
        ardeno::Bitmap b = noiseBitmap(2048, 1536, 3);
        if (const char* path = std::getenv("ARDENO_BENCH_BLUR_IMAGE")) {
            auto png = ardeno::encodePNG(b);
            if (!png || !ardeno::writeFileAtomically(path, *png)) std::abort();
        }
        return b;
    }();
    return bitmap;
}

// The GL driver queues draws and rasterises them on its own threads: wait until they are done.
void drain() {
    dispatchSyncOnProcessingQueue([] { glFinish(); });
}

void setRate(benchmark::State& state, const ardeno::Bitmap& input) {
    state.counters["MP/s"] = benchmark::Counter(double(input.width()) * input.height() / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

using Factory = std::function<PrismelFilterPtr()>;

void BM_Filter(benchmark::State& state, Factory make) {
    auto picture = std::make_shared<PrismelPicture>(photo());
    auto filter = make();
    picture->addTarget(filter);
    picture->processImage();  // first use: the driver's lazy texture work and shader compile
    drain();
    for (auto _ : state) {
        picture->processImage();
        drain();
    }
    picture->removeAllTargets();
    setRate(state, photo());
}

void BM_Blend(benchmark::State& state, std::function<std::shared_ptr<PrismelTwoInputFilter>()> make) {
    auto base = std::make_shared<PrismelPicture>(photo());
    auto over = std::make_shared<PrismelPicture>(overlay());
    auto filter = make();
    base->addTarget(filter);
    over->addTarget(filter);
    base->processImage();
    over->processImage();
    drain();
    for (auto _ : state) {
        base->processImage();
        over->processImage();  // the pair is complete: one draw
        drain();
    }
    base->removeAllTargets();
    over->removeAllTargets();
    setRate(state, photo());
}

// The film lookup on a real photo (2560 x 1600), so that the table is read as a photo reads it,
// not as noise does.
void BM_Lookup(benchmark::State& state) {
    static const ardeno::Bitmap sample =
        ardeno::decodeImageFile(ardeno::resourcePath("sample.jpg").value()).value().bitmap().toRGBA();
    const ardeno::Bitmap table =
        ardeno::decodeImageFile(ardeno::resourcePath("TLVN_03.jpg").value()).value().bitmap().toRGBA();
    auto filter = std::make_shared<PrismelLookupFilter>();
    auto picture = std::make_shared<PrismelPicture>(sample);
    auto tablePicture = std::make_shared<PrismelPicture>(table);
    picture->addTarget(filter);
    tablePicture->addTarget(filter, 1);
    picture->processImage();
    tablePicture->processImage();
    drain();
    for (auto _ : state) {
        picture->processImage();
        tablePicture->processImage();  // the pair is complete: one draw
        drain();
    }
    picture->removeAllTargets();
    tablePicture->removeAllTargets();
    setRate(state, sample);
}

std::shared_ptr<PrismelGaussianBlurFilter> blurOf(double sigma) {
    auto blur = std::make_shared<PrismelGaussianBlurFilter>();
    blur->setBlurRadiusInPixels(sigma);
    return blur;
}

void BM_GaussianBlur(benchmark::State& state, double sigma) {
    auto picture = std::make_shared<PrismelPicture>(blurInput());
    auto blur = blurOf(sigma);
    picture->addTarget(blur);
    picture->processImage();
    drain();
    for (auto _ : state) {
        picture->processImage();
        drain();
    }
    picture->removeAllTargets();
    state.counters["sample_radius"] = blur->sampleRadius();
    setRate(state, blurInput());
}

// Bitmap in, bitmap out: what a caller of the engine waits for, and what vips is compared with.
void BM_GaussianBlurEndToEnd(benchmark::State& state, double sigma) {
    auto blur = blurOf(sigma);
    for (auto _ : state) {
        auto picture = std::make_shared<PrismelPicture>(blurInput());
        picture->addTarget(blur);
        blur->useNextFrameForImageCapture();
        picture->processImage();
        // Wait for the render before reading: a large sigma can outlast the readback's 3-second
        // wait for its frame on a software GL.
        drain();
        ardeno::Image out = blur->imageFromCurrentFramebuffer();
        if (out.bitmap().empty()) state.SkipWithError("no image read back");
        benchmark::DoNotOptimize(out.bitmap().data());
        picture->removeAllTargets();
    }
    setRate(state, blurInput());
}

template <typename F, typename Setup>
Factory configured(Setup setup) {
    return [setup] {
        auto filter = std::make_shared<F>();
        setup(*filter);
        return filter;
    };
}

template <typename F>
Factory plain() {
    return [] { return std::make_shared<F>(); };
}

}  // namespace

#define FILTER_BENCHMARK(name, factory) \
    BENCHMARK_CAPTURE(BM_Filter, name, factory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
#define BLEND_BENCHMARK(name, type)                                                               \
    BENCHMARK_CAPTURE(                                                                            \
        BM_Blend, name,                                                                           \
        [] { return std::static_pointer_cast<PrismelTwoInputFilter>(std::make_shared<type>()); }) \
        ->Unit(benchmark::kMillisecond)                                                           \
        ->UseRealTime()                                                                           \
        ->MinTime(2.0)

FILTER_BENCHMARK(PassThrough, plain<PrismelFilter>());
FILTER_BENCHMARK(Exposure, configured<PrismelExposureFilter>([](auto& f) { f.setExposure(-0.1); }));
FILTER_BENCHMARK(Brightness, configured<PrismelBrightnessFilter>([](auto& f) { f.setBrightness(0.1); }));
FILTER_BENCHMARK(Contrast, configured<PrismelContrastFilter>([](auto& f) { f.setContrast(1.2); }));
FILTER_BENCHMARK(Saturation, configured<PrismelSaturationFilter>([](auto& f) { f.setSaturation(1.3); }));
FILTER_BENCHMARK(Vignette, plain<PrismelVignetteFilter>());
FILTER_BENCHMARK(Sharpen, configured<PrismelSharpenFilter>([](auto& f) { f.setSharpness(0.5); }));
FILTER_BENCHMARK(WhiteBalance, configured<PrismelWhiteBalanceFilter>([](auto& f) {
                     f.setTemperature(6500);
                     f.setTint(10);
                 }));
FILTER_BENCHMARK(HighlightShadow, configured<PrismelHighlightShadowFilter>([](auto& f) {
                     f.setShadows(0.4);
                     f.setHighlights(0.7);
                 }));
FILTER_BENCHMARK(CropCentreSquare, [] {
    return std::make_shared<PrismelCropFilter>(Rect{0.125, 0.0, 0.75, 1.0});
});
BENCHMARK(BM_Lookup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BLEND_BENCHMARK(AlphaBlend, PrismelAlphaBlendFilter);
BLEND_BENCHMARK(ScreenBlend, PrismelScreenBlendFilter);
BLEND_BENCHMARK(OverlayBlend, PrismelOverlayBlendFilter);

BENCHMARK_CAPTURE(BM_GaussianBlur, sigma_2, 2.0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GaussianBlur, sigma_5_2, 5.2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GaussianBlur, sigma_60, 60.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GaussianBlurEndToEnd, sigma_2, 2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GaussianBlurEndToEnd, sigma_5_2, 5.2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_GaussianBlurEndToEnd, sigma_60, 60.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
