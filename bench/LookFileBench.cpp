// Importing a look file, step by step: parsing a 65-node .cube (274,625 entries, about 7 MB of
// text), reading it from disk with its checks, and converting it into the engine's lookup layout
// (the least-squares fit of 256 tiles), which together are what "looks import" does before its
// one PNG write.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/LookFile.h"
#include "platform/ImageCodec.h"

namespace {

ardeno::LookColour look(const ardeno::LookColour& c) {
    auto s = [](double x) { return x + 0.35 * x * (1 - x) * (2 * x - 1) * 2; };
    const double luma = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
    return {s(c[0]) * 0.92 + 0.08 * luma, s(c[1]) * 0.95 + 0.02, s(c[2]) * 0.85 + 0.12 * (1 - luma)};
}

const std::string& cube65() {
    static const std::string text = ardeno::cubeText(look, 65, "Bench 65");
    return text;
}

const std::filesystem::path& cube65File() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "ardeno-bench-65.cube";
        std::ofstream(p, std::ios::binary) << cube65();
        return p;
    }();
    return path;
}

void ParseCube65(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ardeno::parseCube(cube65(), "bench.cube"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cube65().size()));
}
BENCHMARK(ParseCube65)->Unit(benchmark::kMillisecond);

void ReadCube65File(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ardeno::readLookFile(cube65File()));
}
BENCHMARK(ReadCube65File)->Unit(benchmark::kMillisecond);

void ConvertToEngineTable(benchmark::State& state) {
    auto table = ardeno::parseCube(cube65(), "bench.cube");
    const ardeno::LookTable& t = *table;
    for (auto _ : state)
        benchmark::DoNotOptimize(ardeno::engineLookupTable([&](const ardeno::LookColour& c) { return t.apply(c); }));
}
BENCHMARK(ConvertToEngineTable)->Unit(benchmark::kMillisecond);

void ImportCube65(benchmark::State& state) {
    for (auto _ : state) {
        auto table = ardeno::readLookFile(cube65File());
        const ardeno::LookTable& t = *table;
        auto png = ardeno::encodePNG(
            ardeno::engineLookupTable([&](const ardeno::LookColour& c) { return t.apply(c); }));
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(ImportCube65)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
