#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "ColourTestSupport.h"
#include "platform/ColourManagement.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"

namespace ardeno {
namespace {

using test::colourScene;
using test::fromSRGB;
using test::meanChroma;
using test::meanDifference;
using test::plainJPEG;
using test::withICCProfile;
using test::withoutICCProfile;

// A profile's bytes as lcms2 writes them; the profile is closed.
std::vector<std::uint8_t> savedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

Bitmap decoded(std::span<const std::uint8_t> bytes, std::string* warning = nullptr) {
    auto image = decodeImage(bytes);
    EXPECT_TRUE(image.ok()) << image.error();
    if (!image) return {};
    if (warning) *warning = image->decodeWarning;
    return image->bitmap();
}

// A photo in another colour space decodes to the colours of the same scene stored as sRGB: the
// mean within a few levels and the chroma within 3 %. Without conversion the chroma is far off,
// which the check of the stripped file shows (so the scene does tell the two apart).
void expectColoursOf(const Bitmap& reference, const Bitmap& converted, const Bitmap& unconverted) {
    const double chroma = meanChroma(reference);
    EXPECT_LT(meanDifference(converted, reference), 2.0);
    EXPECT_NEAR(meanChroma(converted) / chroma, 1.0, 0.03);
    EXPECT_GT(std::abs(meanChroma(unconverted) / chroma - 1.0), 0.06) << "the scene cannot show the fault";
}

TEST(ColourManagementTest, AdobeRGBAndDisplayP3PhotosDecodeInTheColoursOfTheirScene) {
    const Bitmap scene = colourScene(128, 96);
    const Bitmap reference = decoded(plainJPEG(scene));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> profile;
    };
    for (const Case& c : {Case{"Adobe RGB", adobeRGBProfile()}, Case{"Display P3", displayP3Profile()}}) {
        SCOPED_TRACE(c.name);
        const auto stored = plainJPEG(fromSRGB(scene, c.profile));
        std::string warning;
        const Bitmap converted = decoded(withICCProfile(stored, c.profile), &warning);
        EXPECT_EQ(warning, "");
        expectColoursOf(reference, converted, decoded(stored));
        // A profile split over several APP2 chunks, stored out of order, is put back together.
        EXPECT_EQ(meanDifference(decoded(withICCProfile(stored, c.profile, 200, {3, 1, 2})), converted), 0.0);
    }
}

TEST(ColourManagementTest, CameraJPEGsMarkedAdobeRGBTheDCFWayAreConverted) {
    const Bitmap scene = colourScene(96, 64);
    const Bitmap reference = decoded(plainJPEG(scene));
    const auto stored = plainJPEG(fromSRGB(scene, adobeRGBProfile()));
    expectColoursOf(reference, decoded(test::withExifColourSpace(stored, 0xFFFF, "R03")), decoded(stored));
    // Either half of the mark alone, or an embedded profile, wins over the guess.
    const Bitmap asStored = decoded(stored);
    EXPECT_EQ(meanDifference(decoded(test::withExifColourSpace(stored, 0xFFFF, "R98")), asStored), 0.0);
    EXPECT_EQ(meanDifference(decoded(test::withExifColourSpace(stored, 1, "R03")), asStored), 0.0);
    const auto p3 = plainJPEG(fromSRGB(scene, displayP3Profile()));
    const auto p3Marked = withICCProfile(test::withExifColourSpace(p3, 0xFFFF, "R03"), displayP3Profile());
    EXPECT_LT(meanDifference(decoded(p3Marked), reference), 2.0);

    // A monochrome photo from a camera set to Adobe RGB: greys stay as stored, without a word.
    std::vector<std::uint8_t> ramp(64 * 16);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i % 64 * 4);
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(tj, ramp.data(), 64, 0, 16, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 95, 0), 0);
    const std::vector<std::uint8_t> grey(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    std::string warning;
    EXPECT_EQ(
        meanDifference(decoded(test::withExifColourSpace(grey, 0xFFFF, "R03"), &warning), decoded(grey)),
        0.0);
    EXPECT_EQ(warning, "");
}

TEST(ColourManagementTest, AnSRGBProfileLeavesThePixelsExactlyAsTheyAre) {
    const auto jpeg = plainJPEG(colourScene(64, 48));
    const Bitmap plain = decoded(jpeg);
    for (const auto& profile : {sRGBProfile(),
                                // lcms2's own sRGB, written differently from ours: equivalent all the same.
                                savedProfile(cmsCreate_sRGBProfile())}) {
        std::string warning;
        EXPECT_EQ(meanDifference(decoded(withICCProfile(jpeg, profile), &warning), plain), 0.0);
        EXPECT_EQ(warning, "");
        const auto converter = SRGBConverter::make({4, 8, false, true}, profile, nullptr);
        ASSERT_TRUE(converter);
        EXPECT_TRUE(converter->isIdentity());
    }
}

// A CMYK profile of test inks: cyan that darkens green a little, magenta that darkens blue, all
// multiplied by black; a table profile (CMYK to Lab), as press profiles are.
std::vector<std::uint8_t> testCMYKProfile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
            const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - 0.15 * c) * (1 - k),
                                   (1 - y) * (1 - 0.2 * m) * (1 - k)};
            cmsCIELab lab;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
            cmsFloat2LabEncoded(out, &lab);
            return 1;
        },
        toLab, 0);
    // Identity curves around the table: the form an A2B tag takes (A curves, table, B curves).
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    const std::vector<std::uint8_t> bytes = savedProfile(profile);
    EXPECT_GT(bytes.size(), 1000u) << "the test profile was made";
    return bytes;
}

TEST(ColourManagementTest, CMYKJPEGsConvertThroughTheirCMYKProfile) {
    // Flat patches of ink (C, M, Y, K in 0..1), stored inverted with an Adobe marker as Adobe
    // applications store CMYK.
    const double inks[][4] = {{1, 0, 0, 0}, {0, 1, 0, 0},       {0, 0, 1, 0},
                              {0, 1, 1, 0}, {0.5, 0.2, 0, 0.2}, {0, 0, 0, 0.6}};
    constexpr int kPatch = 16, kCount = 6;
    std::vector<std::uint8_t> cmyk(std::size_t(kPatch * kCount) * kPatch * 4);
    for (int y = 0; y < kPatch; ++y)
        for (int x = 0; x < kPatch * kCount; ++x)
            for (int k = 0; k < 4; ++k)
                cmyk[(std::size_t(y) * kPatch * kCount + x) * 4 + k] =
                    static_cast<std::uint8_t>(std::lround(255 * (1 - inks[x / kPatch][k])));
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(tj, cmyk.data(), kPatch * kCount, 0, kPatch, TJPF_CMYK, &out, &size, TJSAMP_444, 98,
                          TJFLAG_ACCURATEDCT),
              0);
    const std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);

    const auto profile = testCMYKProfile();
    std::string warning;
    const Bitmap converted = decoded(withICCProfile(jpeg, profile), &warning);
    const Bitmap naive = decoded(jpeg);
    EXPECT_EQ(warning, "");
    double naiveOff = 0;
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const double* ink = inks[i];
        const double expected[3] = {(1 - ink[0]) * (1 - ink[3]),
                                    (1 - ink[1]) * (1 - 0.15 * ink[0]) * (1 - ink[3]),
                                    (1 - ink[2]) * (1 - 0.2 * ink[1]) * (1 - ink[3])};
        const std::uint8_t* got = converted.row(kPatch / 2) + std::size_t(i * kPatch + kPatch / 2) * 4;
        const std::uint8_t* plain = naive.row(kPatch / 2) + std::size_t(i * kPatch + kPatch / 2) * 4;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], 255 * expected[k], 4.0) << "channel " << k;
            naiveOff = std::max(naiveOff, std::abs(plain[k] - 255 * expected[k]));
        }
    }
    EXPECT_GT(naiveOff, 20.0) << "the test inks must differ from the naive conversion";
}

// An RGB profile made of a table (as some camera and scanner profiles are) goes through lcms2's
// general transform, in place on the decoded rows: Adobe RGB sampled into a 17-point grid.
TEST(ColourManagementTest, TableProfilesConvertThroughLcms) {
    const auto adobe = adobeRGBProfile();
    cmsHPROFILE source = cmsOpenProfileFromMem(adobe.data(), static_cast<cmsUInt32Number>(adobe.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(source, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE table = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(table, 4.3);
    cmsSetDeviceClass(table, cmsSigInputClass);
    cmsSetColorSpace(table, cmsSigRgbData);
    cmsSetPCS(table, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
            cmsCIELab value;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &value, 1);
            cmsFloat2LabEncoded(out, &value);
            return 1;
        },
        toLab, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(table, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(table, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    const std::vector<std::uint8_t> profile = savedProfile(table);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(source);
    ASSERT_GT(profile.size(), 1000u);

    const Bitmap scene = colourScene(96, 64);
    const Bitmap reference = decoded(plainJPEG(scene));
    const auto stored = plainJPEG(fromSRGB(scene, adobe));
    std::string warning;
    const Bitmap converted = decoded(withICCProfile(stored, profile), &warning);
    EXPECT_EQ(warning, "");
    expectColoursOf(reference, converted, decoded(stored));
    const auto converter = SRGBConverter::make({4, 8, false, true}, profile, nullptr);
    ASSERT_TRUE(converter);
    EXPECT_FALSE(converter->isIdentity());
}

TEST(ColourManagementTest, UnusableProfilesWarnAndThePhotoIsTakenAsSRGB) {
    const auto jpeg = plainJPEG(colourScene(64, 48));
    const Bitmap plain = decoded(jpeg);
    std::vector<std::uint8_t> garbage(700);
    std::mt19937 random(7);
    for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
    const auto lab = savedProfile(cmsCreateLab4Profile(nullptr));
    const auto adobe = adobeRGBProfile();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* says;
    };
    const Case cases[] = {
        {"garbage", withICCProfile(jpeg, garbage), "cannot be read"},
        {"a CMYK profile on RGB", withICCProfile(jpeg, testCMYKProfile()), "CMYK"},
        {"a Lab profile", withICCProfile(jpeg, lab), "Lab"},
        // The first of two chunks alone, and the first chunk twice.
        {"a chunk missing", withICCProfile(jpeg, adobe, 300, {1}), "damaged"},
        {"a chunk repeated", withICCProfile(jpeg, adobe, 300, {1, 1, 2}), "damaged"},
        {"a profile cut short", withICCProfile(jpeg, std::span(adobe).first(adobe.size() / 2)),
         "colour profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string warning;
        EXPECT_EQ(meanDifference(decoded(c.file, &warning), plain), 0.0);
        EXPECT_NE(warning.find("colour profile"), std::string::npos) << warning;
        EXPECT_NE(warning.find(c.says), std::string::npos) << warning;
    }

    // The command line and the editor name the file: the error path does, and the warning reaches
    // whoever opens the photo.
    std::vector<std::uint8_t> bytes = cases[0].file;
    const auto path =
        std::filesystem::temp_directory_path() / ("ardeno-profile-" + std::to_string(::getpid()) + ".jpg");
    ASSERT_TRUE(writeFileAtomically(path, bytes).ok());
    auto photo = decodePhotoFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(photo.ok()) << photo.error();
    EXPECT_NE(photo->decodeWarning.find("colour profile"), std::string::npos);
}

// PNG files written here with libpng: 8 or 16 bits, RGB or grey, with an iCCP profile or gAMA
// and cHRM.
struct PNGPixels {
    int width = 0, height = 0, bits = 8, channels = 3;
    std::vector<std::uint8_t> samples;  // 16-bit samples in native order
    std::vector<std::uint8_t> icc;
    double gamma = 0;                    // gAMA when > 0
    std::vector<double> chromaticities;  // cHRM when 8 values
};

std::vector<std::uint8_t> writePNG(const PNGPixels& pixels) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    const int type = pixels.channels == 1   ? PNG_COLOR_TYPE_GRAY
                     : pixels.channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                     : pixels.channels == 3 ? PNG_COLOR_TYPE_RGB
                                            : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height),
                 pixels.bits, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!pixels.icc.empty())
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, pixels.icc.data(),
                     static_cast<png_uint_32>(pixels.icc.size()));
    if (pixels.gamma > 0) png_set_gAMA(png, info, pixels.gamma);
    if (pixels.chromaticities.size() == 8) {
        const auto& c = pixels.chromaticities;
        png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    png_write_info(png, info);
    if (pixels.bits == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    const std::size_t rowBytes = std::size_t(pixels.width) * pixels.channels * (pixels.bits / 8);
    for (int y = 0; y < pixels.height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.samples.data() + rowBytes * y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(ColourManagementTest, PNGProfilesApplyAt8And16BitsRoundedOnce) {
    const Bitmap scene = colourScene(64, 48);
    const std::size_t n = std::size_t(scene.width()) * scene.height();
    const auto p3 = displayP3Profile();
    // The scene in Display P3 at 16 bits, as exact as lcms2's floating point gives it.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE target = cmsOpenProfileFromMem(p3.data(), static_cast<cmsUInt32Number>(p3.size()));
    cmsHTRANSFORM to16 = cmsCreateTransform(srgb, TYPE_RGBA_8, target, TYPE_RGB_16,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    std::vector<std::uint8_t> wide(n * 6);
    cmsDoTransform(to16, scene.data(), wide.data(), static_cast<cmsUInt32Number>(n));
    // What the 16-bit samples are in sRGB, in floating point: the decode may differ by its one rounding.
    cmsHTRANSFORM back =
        cmsCreateTransform(target, TYPE_RGB_16, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    std::vector<double> exact(n * 3);
    cmsDoTransform(back, wide.data(), exact.data(), static_cast<cmsUInt32Number>(n));
    cmsDeleteTransform(to16);
    cmsDeleteTransform(back);
    cmsCloseProfile(srgb);
    cmsCloseProfile(target);

    std::string warning;
    const Bitmap from16 =
        decoded(writePNG({scene.width(), scene.height(), 16, 3, wide, p3, 0, {}}), &warning);
    EXPECT_EQ(warning, "");
    ASSERT_EQ(from16.width(), scene.width());
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(from16.data()[i * 4 + k] - 255 * exact[i * 3 + k]));
    EXPECT_LT(worst, 0.75) << "one rounding at the end, not two";

    // 8 bits: the scene converted the test's way, then back to sRGB by the decoder.
    const Bitmap stored = fromSRGB(scene, p3);
    std::vector<std::uint8_t> rgb(n * 3);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(&rgb[i * 3], stored.data() + i * 4, 3);
    const Bitmap from8 = decoded(writePNG({scene.width(), scene.height(), 8, 3, rgb, p3, 0, {}}));
    EXPECT_LT(meanDifference(from8, scene), 1.0);
    EXPECT_NEAR(meanChroma(from8) / meanChroma(scene), 1.0, 0.03);

    // gAMA and cHRM with Adobe RGB's primaries and gamma make the same colours as its profile.
    const Bitmap adobe = fromSRGB(scene, adobeRGBProfile());
    for (std::size_t i = 0; i < n; ++i) std::memcpy(&rgb[i * 3], adobe.data() + i * 4, 3);
    const Bitmap fromChunks = decoded(writePNG({scene.width(),
                                                scene.height(),
                                                8,
                                                3,
                                                rgb,
                                                {},
                                                256.0 / 563.0,
                                                {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}}));
    EXPECT_LT(meanDifference(fromChunks, scene), 1.0);
    // gAMA of 1/2.2 with sRGB's primaries is how older tools wrote sRGB: left as it is.
    const Bitmap asSRGB = decoded(writePNG({scene.width(),
                                            scene.height(),
                                            8,
                                            3,
                                            rgb,
                                            {},
                                            1 / 2.2,
                                            {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06}}));
    EXPECT_EQ(meanDifference(asSRGB, adobe), 0.0);
}

TEST(ColourManagementTest, FastMatrixConversionAgreesWithLcms) {
    // Random colours, with alpha, through the two profiles the fast path serves: within one level
    // of lcms2's own transform, and alpha untouched.
    std::mt19937 random(3);
    DecodedPixels pixels;
    pixels.width = 4096;
    pixels.height = 4;
    pixels.bytes.resize(std::size_t(pixels.width) * pixels.height * 4);
    for (auto& b : pixels.bytes) b = static_cast<std::uint8_t>(random());
    for (const auto& profile : {adobeRGBProfile(), displayP3Profile()}) {
        std::string warning;
        const Bitmap fast = convertToSRGB(pixels, profile, &warning);
        EXPECT_EQ(warning, "");
        cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
        cmsHPROFILE out = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_COPY_ALPHA | cmsFLAGS_BLACKPOINTCOMPENSATION);
        std::vector<std::uint8_t> expected(pixels.bytes.size());
        cmsDoTransform(t, pixels.bytes.data(), expected.data(),
                       static_cast<cmsUInt32Number>(expected.size() / 4));
        cmsDeleteTransform(t);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i % 4 == 3) {
                ASSERT_EQ(fast.data()[i], pixels.bytes[i]);
            }
            worst = std::max(worst, std::abs(int(fast.data()[i]) - int(expected[i])));
        }
        EXPECT_LE(worst, 1);
        // Three channels in, and grey in through a grey profile: opaque RGBA out.
        DecodedPixels rgb = pixels;
        rgb.channels = 3;
        rgb.bytes.resize(rgb.bytes.size() / 4 * 3);
        const Bitmap fromRGB = convertToSRGB(rgb, profile, nullptr);
        ASSERT_EQ(fromRGB.width(), rgb.width);
        EXPECT_EQ(fromRGB.data()[3], 255);
    }
    DecodedPixels grey;
    grey.width = 256;
    grey.height = 1;
    grey.channels = 1;
    for (int v = 0; v < 256; ++v) grey.bytes.push_back(static_cast<std::uint8_t>(v));
    cmsToneCurve* gamma18 = cmsBuildGamma(nullptr, 1.8);
    const std::vector<std::uint8_t> greyBytes = savedProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma18));
    cmsFreeToneCurve(gamma18);
    std::string warning;
    const Bitmap fromGrey = convertToSRGB(grey, greyBytes, &warning);
    EXPECT_EQ(warning, "");
    // Gamma 1.8 decodes mid grey lighter than sRGB's curve: 0.5^1.8 is 0.287 linear, 146 in sRGB.
    const std::uint8_t* mid = fromGrey.data() + 128 * 4;
    EXPECT_NEAR(mid[0], 146, 1);
    EXPECT_EQ(mid[0], mid[1]);
    EXPECT_EQ(mid[1], mid[2]);
    EXPECT_EQ(mid[3], 255);
}

TEST(ColourManagementTest, SavedPhotosAreSRGBAndSaySo) {
    // The encoder's own mark: the sRGB profile, chunk 1 of 1.
    auto saved = encodeJPEG(Image(colourScene(32, 16)));
    ASSERT_TRUE(saved.ok()) << saved.error();
    const auto profile = test::iccProfileInJPEG(*saved);
    EXPECT_EQ(profile, sRGBProfile());
    EXPECT_LT(profile.size(), 1024u) << "compact";
    // The same bytes whenever it is made: dated 2024-01-01, not the moment of the run.
    EXPECT_EQ(std::vector<std::uint8_t>(profile.begin() + 24, profile.begin() + 30),
              (std::vector<std::uint8_t>{0x07, 0xE8, 0, 1, 0, 1}));
    cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(cmsGetColorSpace(opened), cmsSigRgbData);
    cmsCloseProfile(opened);

    // A camera's Adobe RGB photo, its metadata carried over into the saved photo: the saved one says
    // sRGB (ColorSpace 1), keeps the sRGB profile through the metadata write, and has no R03 mark.
    const auto camera =
        test::withExifColourSpace(plainJPEG(fromSRGB(colourScene(32, 16), adobeRGBProfile())), 0xFFFF, "R03");
    auto properties = readImageProperties(camera);
    ASSERT_TRUE(properties.ok()) << properties.error();
    auto merged = writeImageProperties(*saved, *properties);
    ASSERT_TRUE(merged.ok()) << merged.error();
    EXPECT_EQ(test::iccProfileInJPEG(*merged), sRGBProfile());
    auto written = readImageProperties(*merged);
    ASSERT_TRUE(written.ok()) << written.error();
    const PropertyDictionary* exif = written->dictionary(kImagePropertyExifDictionary);
    ASSERT_NE(exif, nullptr);
    const PropertyValue* colourSpace = exif->find("ColorSpace");
    ASSERT_NE(colourSpace, nullptr);
    EXPECT_EQ(colourSpace->integer(), 1);
    const std::string text(merged->begin(), merged->end());
    EXPECT_EQ(text.find("R03"), std::string::npos);
    // And it decodes as it was: no conversion of its own pixels.
    EXPECT_EQ(meanDifference(decoded(*merged), decoded(withoutICCProfile(*saved))), 0.0);

    // PNG: the sRGB chunk.
    auto png = encodePNG(colourScene(8, 8));
    ASSERT_TRUE(png.ok());
    EXPECT_NE(std::string(png->begin(), png->end()).find("sRGB"), std::string::npos);
}

// The conversion runs behind the decoder a batch of rows at a time: every row of a picture of many
// batches comes out as the converter gives it for the whole picture at once, and a file cut short
// inside its scan is refused while the conversion thread may still be at work.
TEST(ColourManagementTest, RowsConvertedBehindTheDecoderAreThoseOfTheWholePicture) {
    const auto profile = adobeRGBProfile();
    const Bitmap scene = colourScene(96, 700);
    const auto stored = plainJPEG(fromSRGB(scene, profile));
    const Bitmap asStored = decoded(stored);
    const auto converter = SRGBConverter::make(SRGBConverter::Format{4, 8, false, true}, profile, nullptr);
    ASSERT_TRUE(converter);
    std::vector<std::uint8_t> expected(asStored.data(), asStored.data() + asStored.byteCount());
    converter->convert(expected.data(), expected.data(), expected.size() / 4);

    const Bitmap converted = decoded(withICCProfile(stored, profile));
    ASSERT_EQ(converted.byteCount(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), converted.data()));

    auto cut = withICCProfile(stored, profile);
    cut.resize(cut.size() * 2 / 3);
    EXPECT_FALSE(decodeImage(cut).ok());
}

}  // namespace
}  // namespace ardeno
