// Decode time of one photo in each format, from its bytes in memory to sRGB RGBA: the work that
// opening a photo costs, without the file read. The files come from bench/formats-vs-tools.sh (a
// 24-megapixel picture as JPEG, HEIC, TIFF, WebP and DNG), named by ARDENO_BENCH_FORMATS_DIR.
//
//   bench_FormatsBench --make-dng PATH WIDTH HEIGHT   writes the DNG the script times (a sensor
//                                                     mosaic of colour bars)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "PhotoFixtures.h"
#include "platform/ImageCodec.h"

namespace {

namespace fs = std::filesystem;

void decodeFile(benchmark::State& state, const std::string& name) {
    const char* dir = std::getenv("ARDENO_BENCH_FORMATS_DIR");
    if (!dir) {
        state.SkipWithError("ARDENO_BENCH_FORMATS_DIR is not set (run bench/formats-vs-tools.sh)");
        return;
    }
    auto bytes = ardeno::readFileBytes(fs::path(dir) / name);
    if (!bytes) {
        state.SkipWithError(bytes.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto image = ardeno::decodeImage(*bytes);
        if (!image) {
            state.SkipWithError(image.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(image->bitmap().data());
    }
    state.counters["megapixels"] = 0;
    if (auto image = ardeno::decodeImage(*bytes))
        state.counters["megapixels"] = image->bitmap().width() * double(image->bitmap().height()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--make-dng") == 0)
        return ardeno::test::writeColourBarsDNG(argv[2], std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;
    for (const char* name : {"photo.jpg", "photo.heic", "photo.tif", "photo.webp", "photo.dng"})
        benchmark::RegisterBenchmark((std::string("Decode/") + name).c_str(),
                                     [name](benchmark::State& state) { decodeFile(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
