// The photo formats beyond JPEG and PNG, each decoded from a file of a known picture (colour bars)
// to the right size, orientation and colours, with the metadata a saved photo takes from it.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "PhotoFixtures.h"
#include "TempDirectory.h"
#include "platform/ColourManagement.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"
#include "platform/PhotoDecoders.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = ARDENO_FIXTURE_DIR;

struct RGB {
    double r, g, b;
};

RGB meanOf(const Bitmap& rgba, int x0, int y0, int x1, int y1) {
    double sum[3] = {};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += rgba.row(y)[x * 4 + c];
    const double n = double(x1 - x0) * (y1 - y0);
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// Each bar's middle half (away from edges a lossy codec or a demosaic blurs) within `tolerance`
// levels of its colour. `along` is the direction the bars follow one another: left to right as
// stored, top to bottom once turned a quarter clockwise.
enum class Along { LeftToRight, TopToBottom };
void expectColourBars(const Bitmap& bitmap, double tolerance, Along along = Along::LeftToRight,
                      const std::string& what = "") {
    const Bitmap rgba = bitmap.toRGBA();
    ASSERT_FALSE(rgba.empty()) << what;
    const bool across = along == Along::LeftToRight;
    const int length = across ? rgba.width() : rgba.height(), breadth = across ? rgba.height() : rgba.width();
    const int bar = length / 8;
    for (int i = 0; i < 8; ++i) {
        const int from = i * bar + bar / 4, to = (i + 1) * bar - bar / 4;
        const RGB m = across ? meanOf(rgba, from, breadth / 4, to, breadth - breadth / 4)
                             : meanOf(rgba, breadth / 4, from, breadth - breadth / 4, to);
        const auto& want = test::kColourBars[std::size_t(i)];
        EXPECT_NEAR(m.r, want[0], tolerance) << what << " bar " << i;
        EXPECT_NEAR(m.g, want[1], tolerance) << what << " bar " << i;
        EXPECT_NEAR(m.b, want[2], tolerance) << what << " bar " << i;
    }
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) { return readFileBytes(path).value(); }

TEST(PhotoFormats, EachFormatDecodesToItsSizeOrientationAndColours) {
    struct Case {
        const char* file;
        ImageFormat format;
        ImageOrientation orientation;
        double tolerance;
    } cases[] = {
        // heif-enc keeps the JPEG's EXIF Orientation 6 but writes no rotation of its own: a HEIF
        // shows as its transformations say, so the EXIF entry turns nothing.
        {"formats_bars_exif6.heic", ImageFormat::HEIF, ImageOrientation::Up, 4},
        {"formats_bars_10bit.heic", ImageFormat::HEIF, ImageOrientation::Up, 4},
        {"formats_bars.avif", ImageFormat::HEIF, ImageOrientation::Up, 4},
        // Display P3 values marked by an nclx box come out in the sRGB bars' colours (near zero a
        // level of the lossy P3 values spreads over several sRGB levels).
        {"formats_bars_p3_nclx.avif", ImageFormat::HEIF, ImageOrientation::Up, 8},
        // WebP takes its orientation from its EXIF chunk, as a JPEG does.
        {"formats_bars_exif6.webp", ImageFormat::WebP, ImageOrientation::Right, 4},
        {"formats_bars_rgb8.tif", ImageFormat::TIFF, ImageOrientation::Up, 0},
        {"formats_bars_rgb16.tif", ImageFormat::TIFF, ImageOrientation::Right, 0},
    };
    for (const auto& c : cases) {
        const auto bytes = bytesOf(kFixtures / c.file);
        EXPECT_EQ(detectImageFormat(bytes), c.format) << c.file;
        auto image = decodeImage(bytes);
        ASSERT_TRUE(image.ok()) << c.file << ": " << image.error();
        EXPECT_EQ(image->bitmap().width(), 128) << c.file;
        EXPECT_EQ(image->bitmap().height(), 64) << c.file;
        EXPECT_EQ(image->imageOrientation(), c.orientation) << c.file;
        expectColourBars(image->bitmap(), c.tolerance, Along::LeftToRight, c.file);
    }
}

TEST(PhotoFormats, TransparencyIsFlattenedOntoWhiteAsForPNG) {
    // Left half opaque, right half at alpha 128: a bar of value v shows as v/2 + 127.5 over white.
    auto webp = decodePhotoFile(kFixtures / "formats_bars_alpha_lossless.webp");
    ASSERT_TRUE(webp.ok()) << webp.error();
    const Bitmap& bars = webp->bitmap();
    ASSERT_EQ(bars.width(), 128);
    EXPECT_TRUE(bars.isOpaque());
    for (int i = 0; i < 8; ++i) {
        const RGB m = meanOf(bars, i * 16 + 4, 16, i * 16 + 12, 48);
        const auto& want = test::kColourBars[std::size_t(i)];
        const double scale = i < 4 ? 1.0 : 128.0 / 255.0;
        EXPECT_NEAR(m.r, want[0] * scale + 255 * (1 - scale), 1.0) << "bar " << i;
        EXPECT_NEAR(m.b, want[2] * scale + 255 * (1 - scale), 1.0) << "bar " << i;
    }
    // Grey with alpha in a TIFF: the opaque white bar stays, the clear black bar turns mid grey.
    auto tiff = decodePhotoFile(kFixtures / "formats_grey_alpha.tif");
    ASSERT_TRUE(tiff.ok()) << tiff.error();
    EXPECT_TRUE(tiff->bitmap().isOpaque());
    const RGB white = meanOf(tiff->bitmap(), 4, 16, 12, 48), black = meanOf(tiff->bitmap(), 116, 16, 124, 48);
    EXPECT_NEAR(white.r, 191, 1.0);
    EXPECT_NEAR(white.g, white.r, 0.01);
    EXPECT_NEAR(black.r, 127.5, 1.0);
}

TEST(PhotoFormats, SixteenBitSamplesAreRoundedOnceToEightBits) {
    const test::TempDirectory dir;
    // Values whose top byte is not their nearest 8-bit level: a decoder that drops the low byte
    // (or rounds twice) gives the second column.
    struct Probe {
        std::uint16_t sample;
        int rounded, truncated;
    } probes[] = {{60000, 233, 234}, {65400, 254, 255}, {386, 2, 1}, {32896, 128, 128}};
    std::vector<std::uint16_t> samples;
    for (const auto& p : probes) samples.insert(samples.end(), {p.sample, p.sample, p.sample});
    ASSERT_TRUE(test::writeRGB16TIFF(dir / "probes.tif", 4, 1, samples));
    auto image = decodeImageFile(dir / "probes.tif");
    ASSERT_TRUE(image.ok()) << image.error();
    const Bitmap rgba = image->bitmap().toRGBA();
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba.row(0)[i * 4 + c], probes[i].rounded) << probes[i].sample;
}

TEST(PhotoFormats, ATIFFColourProfileIsConvertedAndAnUnusableOneSaidSo) {
    const test::TempDirectory dir;
    // sRGB (200, 120, 60) and (80, 160, 120) as Adobe RGB (1998) stores them in 16 bits (as 8-bit
    // levels they would read (180, 119, 66) and (110, 159, 121)).
    const std::vector<std::uint16_t> adobe = {46336, 30637, 16944, 28280, 40740, 31132};
    ASSERT_TRUE(test::writeRGB16TIFF(dir / "adobe.tif", 2, 1, adobe, adobeRGBProfile()));
    auto image = decodeImageFile(dir / "adobe.tif");
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->decodeWarning, "");
    const Bitmap converted = image->bitmap().toRGBA();
    const int want[2][3] = {{200, 120, 60}, {80, 160, 120}};
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(converted.row(0)[x * 4 + c], want[x][c], 2) << x << " " << c;

    const std::string text = "this is no colour profile, only words standing where one should be";
    ASSERT_TRUE(test::writeRGB16TIFF(dir / "garbage.tif", 2, 1, adobe,
                                     std::vector<std::uint8_t>(text.begin(), text.end())));
    auto taken = decodePhotoFile(dir / "garbage.tif");
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_NE(taken->decodeWarning.find("colour profile"), std::string::npos) << taken->decodeWarning;
    EXPECT_EQ(taken->bitmap().toRGBA().row(0)[0], 180);  // 46336 taken as sRGB
}

TEST(PhotoFormats, ACameraRawIsDevelopedAndTurnedOnce) {
    const test::TempDirectory dir;
    // Stored 128 x 64 with Orientation 6: LibRaw turns it, so it arrives 64 x 128 and Up.
    ASSERT_TRUE(test::writeColourBarsDNG(dir / "bars.dng", 128, 64, 6));
    const auto bytes = bytesOf(dir / "bars.dng");
    EXPECT_EQ(detectImageFormat(bytes), ImageFormat::CameraRaw);
    auto image = decodeImage(bytes);
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->bitmap().width(), 64);
    EXPECT_EQ(image->bitmap().height(), 128);
    EXPECT_EQ(image->imageOrientation(), ImageOrientation::Up);
    expectColourBars(image->bitmap(), 4, Along::TopToBottom, "dng");

    ASSERT_TRUE(test::writeColourBarsDNG(dir / "upright.dng", 128, 64, 1));
    auto upright = decodeImageFile(dir / "upright.dng");
    ASSERT_TRUE(upright.ok()) << upright.error();
    EXPECT_EQ(upright->bitmap().width(), 128);
    expectColourBars(upright->bitmap(), 4, Along::LeftToRight, "upright dng");
}

TEST(PhotoFormats, ARawFileFarSmallerThanItsSensorIsRefusedBeforeDeveloping) {
    // A small DNG whose directory then claims a 4096 x 4096 sensor: LibRaw would develop 16
    // megapixels of nothing.
    const test::TempDirectory dir;
    ASSERT_TRUE(test::writeColourBarsDNG(dir / "short.dng", 32, 24));
    {
        TIFF* tif = TIFFOpen((dir / "short.dng").c_str(), "r+");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4096);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4096);
        TIFFRewriteDirectory(tif);
        TIFFClose(tif);
    }
    const auto bytes = bytesOf(dir / "short.dng");
    ASSERT_LT(bytes.size(), 20000u);
    ASSERT_EQ(detectImageFormat(bytes), ImageFormat::CameraRaw);
    auto image = decodeImage(bytes);
    ASSERT_FALSE(image.ok());
    EXPECT_NE(image.error().find("too short for its 4096 x 4096 sensor"), std::string::npos) << image.error();
}

TEST(PhotoFormats, RawFilesAreToldFromPlainTIFFs) {
    const test::TempDirectory dir;
    ASSERT_TRUE(test::writeColourBarsDNG(dir / "bars.dng", 16, 8));
    EXPECT_TRUE(isCameraRaw(bytesOf(dir / "bars.dng")));
    EXPECT_FALSE(isCameraRaw(bytesOf(kFixtures / "formats_bars_rgb16.tif")));
    EXPECT_TRUE(isTIFF(bytesOf(kFixtures / "formats_bars_rgb16.tif")));
    // Formats known by their own mark, whatever follows it.
    const auto withHead = [](std::string head) {
        std::vector<std::uint8_t> bytes(head.begin(), head.end());
        bytes.resize(64, 0);
        return bytes;
    };
    EXPECT_TRUE(isCameraRaw(withHead(std::string("II*\0\x10\0\0\0CR\x02\0", 13))));  // CR2
    EXPECT_TRUE(isCameraRaw(withHead(std::string("IIRO\x08\0\0\0", 8))));            // ORF
    EXPECT_TRUE(isCameraRaw(withHead(std::string("IIU\0\x08\0\0\0", 8))));           // RW2
    EXPECT_TRUE(isCameraRaw(withHead("FUJIFILMCCD-RAW 0201")));                      // RAF
    EXPECT_TRUE(
        isCameraRaw(withHead(std::string("\0\0\0\x18"
                                         "ftypcrx \0\0\0\x01"
                                         "crx isom",
                                         24))));  // CR3
    EXPECT_FALSE(
        isHEIF(withHead(std::string("\0\0\0\x18"
                                    "ftypcrx \0\0\0\x01"
                                    "crx isom",
                                    24))));
    EXPECT_TRUE(
        isHEIF(withHead(std::string("\0\0\0\x18"
                                    "ftypheic\0\0\0\0"
                                    "mif1heic",
                                    24))));

    // A raw file of a kind not recognised opens on its first directory, a reduced-size preview:
    // refused rather than shown as the photo.
    fs::copy_file(kFixtures / "formats_bars_rgb8.tif", dir / "preview.tif");
    {
        TIFF* tif = TIFFOpen((dir / "preview.tif").c_str(), "r+");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFRewriteDirectory(tif);
        TIFFClose(tif);
    }
    auto preview = decodePhotoFile(dir / "preview.tif");
    ASSERT_FALSE(preview.ok());
    EXPECT_NE(preview.error().find("preview"), std::string::npos) << preview.error();
}

TEST(PhotoFormats, APhoneHEICIsTurnedByItsOwnRotationAndNeverAgainByItsEXIF) {
    const test::TempDirectory dir;
    // As phones write them: rotation in irot, and EXIF Orientation 6 describing the same turn.
    const auto exif = heifExifBlock(bytesOf(kFixtures / "formats_bars_exif6.heic"));
    ASSERT_FALSE(exif.empty());
    EXPECT_EQ(exifOrientationOfBlock(exif), 6);
    ASSERT_TRUE(test::writeColourBarsHEIC(dir / "phone.heic", 128, 64, 6, exif));
    auto image = decodeImageFile(dir / "phone.heic");
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->bitmap().width(), 64);
    EXPECT_EQ(image->bitmap().height(), 128);
    EXPECT_EQ(image->imageOrientation(), ImageOrientation::Up);
    expectColourBars(image->bitmap(), 4, Along::TopToBottom, "phone.heic");
}

TEST(PhotoFormats, HEIFMetadataIsReadFromItsExifBlock) {
    auto properties = readImagePropertiesFile(kFixtures / "formats_bars_exif6.heic");
    ASSERT_TRUE(properties.ok()) << properties.error();
    const PropertyDictionary* exif = properties->dictionary(kImagePropertyExifDictionary);
    const PropertyDictionary* tiff = properties->dictionary(kImagePropertyTIFFDictionary);
    const PropertyDictionary* gps = properties->dictionary(kImagePropertyGPSDictionary);
    ASSERT_TRUE(exif && tiff && gps) << properties->description();
    EXPECT_EQ(*exif->find(kImagePropertyExifDateTimeOriginal)->text(), "2024:05:17 10:31:07");
    EXPECT_EQ(*tiff->find(kImagePropertyTIFFMake)->text(), "Ardeno");
    EXPECT_NEAR(*gps->find(kImagePropertyGPSLatitude)->number(), 48.8584, 1e-4);
    // The same from bytes; a file with no Exif block reads as empty, not as an error.
    auto fromBytes = readImageProperties(bytesOf(kFixtures / "formats_bars_exif6.heic"));
    ASSERT_TRUE(fromBytes.ok());
    EXPECT_EQ(*fromBytes, *properties);
    auto none = readImageProperties(bytesOf(kFixtures / "formats_bars.avif"));
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->contains(kImagePropertyGPSDictionary));
}

TEST(PhotoFormats, ADeclaredSizeBeyondTheLimitIsRefusedBeforeDecoding) {
    const test::TempDirectory dir;
    ASSERT_TRUE(test::writeColourBarsDNG(dir / "bars.dng", 128, 64));
    DecodeOptions small;
    small.maxPixels = 128 * 64 - 1;
    for (const fs::path& file :
         {kFixtures / "formats_bars_exif6.heic", kFixtures / "formats_bars.avif",
          kFixtures / "formats_bars_rgb8.tif", kFixtures / "formats_bars_exif6.webp", dir / "bars.dng"}) {
        auto image = decodeImageFile(file, small);
        ASSERT_FALSE(image.ok()) << file;
        EXPECT_NE(image.error().find("image too large to open: 128 x 64 pixels"), std::string::npos)
            << image.error();
        small.maxPixels += 1;
        EXPECT_TRUE(decodeImageFile(file, small).ok()) << file;
        small.maxPixels -= 1;
    }
}

TEST(PhotoFormats, ATruncatedFileOfEachFormatIsAClearErrorNamingTheFile) {
    const test::TempDirectory dir;
    ASSERT_TRUE(test::writeColourBarsDNG(dir / "bars.dng", 128, 64));
    ASSERT_TRUE(test::writeColourBarsHEIC(dir / "bars.heic", 128, 64, 1));
    struct Case {
        fs::path source;
        std::vector<std::string> names;  // the format as the message may name it
    } cases[] = {
        {dir / "bars.heic", {"HEIF"}},
        {kFixtures / "formats_bars.avif", {"HEIF"}},
        {kFixtures / "formats_bars_rgb8.tif", {"TIFF"}},
        {kFixtures / "formats_bars_rgb16.tif", {"TIFF"}},
        {kFixtures / "formats_bars_exif6.webp", {"WebP"}},
        {kFixtures / "formats_bars_alpha_lossless.webp", {"WebP"}},
        // Cut before its directory, a DNG cannot be told from any other TIFF.
        {dir / "bars.dng", {"camera raw", "TIFF"}},
    };
    for (const auto& c : cases) {
        const auto bytes = bytesOf(c.source);
        for (const std::size_t keep : {bytes.size() * 3 / 4, bytes.size() / 2, std::size_t(40)}) {
            const fs::path cut = dir / ("cut-" + std::to_string(keep) + "-" + c.source.filename().string());
            std::ofstream(cut, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(keep));
            auto image = decodePhotoFile(cut);
            ASSERT_FALSE(image.ok()) << cut << " decoded whole from " << keep << " of " << bytes.size()
                                     << " bytes";
            EXPECT_NE(image.error().find(cut.string() + ": "), std::string::npos) << image.error();
            EXPECT_TRUE(std::any_of(c.names.begin(), c.names.end(), [&](const std::string& name) {
                return image.error().find(name) != std::string::npos;
            })) << image.error();
        }
    }
}

}  // namespace
}  // namespace ardeno
