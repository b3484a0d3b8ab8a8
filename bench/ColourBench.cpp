// What colour management costs on import: the decode of a 24-megapixel (6000 x 4000) JPEG carrying
// an Adobe RGB profile against the same JPEG with none (sRGB, nothing to convert), and the
// conversion to sRGB on its own, for the fast matrix path and for lcms2's general transform. The
// goal: the conversion costs less than a quarter of the decode. Process CPU time is measured (the
// conversion shares its work among threads; the decode is one thread), so the two compare on a busy
// machine too.
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/ColourManagement.h"
#include "platform/ImageCodec.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A photo-like picture: smooth colour fields with fine texture, so the JPEG has a typical size
// (about 9 bits a pixel at quality 92).
const std::vector<std::uint8_t>& picture() {
    static const std::vector<std::uint8_t> px = [] {
        std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight * 4);
        std::uint32_t noise = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int grain = int(noise >> 28) - 8;
                std::uint8_t* q = p.data() + (std::size_t(y) * kWidth + x) * 4;
                q[0] = static_cast<std::uint8_t>(std::clamp(int(128 + 100 * std::sin(x * 0.003)) + grain, 0, 255));
                q[1] = static_cast<std::uint8_t>(std::clamp(int(128 + 90 * std::cos(y * 0.004)) + grain, 0, 255));
                q[2] = static_cast<std::uint8_t>(std::clamp(int(128 + 80 * std::sin((x + y) * 0.002)) + grain, 0, 255));
                q[3] = 255;
            }
        return p;
    }();
    return px;
}

std::vector<std::uint8_t> jpegOfPicture() {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, picture().data(), kWidth, 0, kHeight, TJPF_RGBA, &out, &size, TJSAMP_420, 92, TJFLAG_ACCURATEDCT);
    std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// The JPEG with `profile` in one APP2 segment after SOI (empty: as it is).
std::vector<std::uint8_t> withProfile(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t>& profile) {
    if (profile.empty()) return jpeg;
    const std::size_t length = profile.size() + 16;
    std::vector<std::uint8_t> app2(2 + length);
    app2[0] = 0xFF;
    app2[1] = 0xE2;
    app2[2] = static_cast<std::uint8_t>(length >> 8);
    app2[3] = static_cast<std::uint8_t>(length & 0xFF);
    std::memcpy(app2.data() + 4, "ICC_PROFILE", 12);
    app2[16] = 1;  // chunk 1 of 1
    app2[17] = 1;
    std::memcpy(app2.data() + 18, profile.data(), profile.size());
    jpeg.insert(jpeg.begin() + 2, app2.begin(), app2.end());
    return jpeg;
}

void decodeBench(benchmark::State& state, const std::vector<std::uint8_t>& profile) {
    static const std::vector<std::uint8_t> plain = jpegOfPicture();
    const std::vector<std::uint8_t> jpeg = withProfile(plain, profile);
    for (auto _ : state) {
        auto image = ardeno::decodeImage(jpeg);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image->bitmap().data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeSRGBJPEG(benchmark::State& state) { decodeBench(state, {}); }
void BM_DecodeAdobeRGBJPEG(benchmark::State& state) { decodeBench(state, ardeno::adobeRGBProfile()); }

// A table-based (CLUT) RGB profile takes lcms2's general path: Adobe RGB sampled into a 17-point
// grid, as some camera and scanner profiles are.
std::vector<std::uint8_t> tableProfile() {
    const auto adobe = ardeno::adobeRGBProfile();
    cmsHPROFILE source = cmsOpenProfileFromMem(adobe.data(), static_cast<cmsUInt32Number>(adobe.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM link = cmsCreateTransform(source, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsTransform2DeviceLink(link, 4.3, 0);
    // A device link is no input profile: rebuild its table as the A2B0 of an RGB input profile.
    cmsHPROFILE input = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(input, 4.3);
    cmsSetDeviceClass(input, cmsSigInputClass);
    cmsSetColorSpace(input, cmsSigRgbData);
    cmsSetPCS(input, cmsSigLabData);
    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(profile, cmsSigAToB0Tag));
    cmsWriteTag(input, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(input, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(input, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(input, bytes.data(), &size);
    cmsCloseProfile(input);
    cmsCloseProfile(profile);
    cmsDeleteTransform(link);
    cmsCloseProfile(lab);
    cmsCloseProfile(source);
    return bytes;
}

void convertBench(benchmark::State& state, const std::vector<std::uint8_t>& profile) {
    std::string warning;
    const auto converter = ardeno::SRGBConverter::make({4, 8, false, true}, profile, &warning);
    if (!converter) {
        state.SkipWithError(warning.c_str());
        return;
    }
    std::vector<std::uint8_t> out(picture().size());
    for (auto _ : state) {
        converter->convertInParallel(picture().data(), out.data(), std::size_t(kWidth) * kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The same on the calling thread alone: its cost set beside the decode's, which is one thread too.
void BM_ConvertAdobeRGBMatrixOneThread(benchmark::State& state) {
    const auto converter = ardeno::SRGBConverter::make({4, 8, false, true}, ardeno::adobeRGBProfile(), nullptr);
    std::vector<std::uint8_t> out(picture().size());
    for (auto _ : state) {
        converter->convert(picture().data(), out.data(), std::size_t(kWidth) * kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ConvertAdobeRGBMatrix(benchmark::State& state) { convertBench(state, ardeno::adobeRGBProfile()); }
void BM_ConvertDisplayP3Matrix(benchmark::State& state) { convertBench(state, ardeno::displayP3Profile()); }
void BM_ConvertTableProfileLcms(benchmark::State& state) { convertBench(state, tableProfile()); }

}  // namespace

BENCHMARK(BM_DecodeSRGBJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_DecodeAdobeRGBJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_ConvertAdobeRGBMatrixOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_ConvertAdobeRGBMatrix)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_ConvertDisplayP3Matrix)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_ConvertTableProfileLcms)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

BENCHMARK_MAIN();
