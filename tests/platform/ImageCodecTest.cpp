#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "TempDirectory.h"
#include "platform/ImageCodec.h"

namespace ardeno {
namespace {

const std::filesystem::path kFixtures = ARDENO_FIXTURE_DIR;

// A smooth picture with some detail: what a camera gives, so JPEG errors stay typical.
Bitmap gradient(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
            // Red and green run from 0 to 255 over the full width and height, so both sides must
            // be at least 2, or this divides by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
            p[2] = static_cast<std::uint8_t>(128 + ((x / 8 + y / 8) % 2) * 40);
            p[3] = 255;
        }
    }
    return Bitmap::rgba(w, h, std::move(px));
}

const std::uint8_t* pixel(const Bitmap& b, int x, int y) { return b.row(y) + std::size_t(x) * 4; }

// For two bitmaps of four bytes a pixel; alpha counts, padding does not. The size is checked first
// because the loop reads both by a's measures. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void expectSamePixels(const Bitmap& a, const Bitmap& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y) {
        ASSERT_EQ(0, std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 4)) << "row " << y;
    }
}

// A function that returns a value cannot use ASSERT, so a failed encoding is recorded with EXPECT
// and gives an empty vector. The `false` leaves full chroma off.
std::vector<std::uint8_t> jpegOf(const Image& image, int quality = 90) {
    auto jpeg = encodeJPEG(image, {quality, false});
    EXPECT_TRUE(jpeg.ok()) << jpeg.error();
    return jpeg.ok() ? *jpeg : std::vector<std::uint8_t>{};
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(ImageCodecTest, PNGRoundTripIsExactIncludingStraightAlpha) {
    // Colour under zero and partial alpha must survive: PNG stores straight alpha.
    std::vector<std::uint8_t> px = {255, 0, 0, 255, 10, 20, 30, 0, 200, 100, 50,  128,
                                    0,   0, 0, 0,   1,  2,  3,  1, 255, 255, 255, 254};
    const Bitmap bitmap = Bitmap::rgba(3, 2, px);
    auto png = encodePNG(bitmap);
    ASSERT_TRUE(png.ok()) << png.error();
    EXPECT_EQ(detectImageFormat(*png), ImageFormat::PNG);
    auto decoded = decodeImage(*png);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->imageOrientation(), ImageOrientation::Up);
    expectSamePixels(decoded->bitmap(), bitmap);
}

TEST(ImageCodecTest, EncodersAcceptOtherLayoutsThroughStraightRGBA) {
    // 32-bit little-endian premultiplied alpha first (a cairo canvas), stride padded.
    BitmapLayout layout;
    layout.width = 2;
    layout.height = 1;
    // Two pixels take 8 bytes; the last 4, filled with 9, are padding that must not reach the
    // file.
    layout.bytesPerRow = 12;
    layout.alphaInfo = AlphaInfo::PremultipliedFirst;
    layout.byteOrder = ByteOrder::Little32;
    const Bitmap bgra(layout, {25, 50, 100, 128, 0, 0, 255, 255, 9, 9, 9, 9});  // B G R A
    auto png = encodePNG(bgra);
    ASSERT_TRUE(png.ok()) << png.error();
    auto decoded = decodeImage(*png);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // The expectation comes from toRGBA, not from written numbers, because straight colour
    // recovered from premultiplied bytes depends on how the conversion rounds.
    expectSamePixels(decoded->bitmap(), bgra.toRGBA());
    EXPECT_TRUE(encodeJPEG(Image(bgra)).ok());

    // An empty bitmap has nothing to store, and both encoders must answer with an error instead of
    // bytes.
    EXPECT_FALSE(encodePNG(Bitmap()).ok());
    EXPECT_FALSE(encodeJPEG(Image()).ok());
}

TEST(ImageCodecTest, JPEGRoundTripStaysClose) {
    const Bitmap src = gradient(64, 48);
    struct Case {
        int quality;
        bool chroma444;
        double maxMeanError;
        int maxError;
    };
    // Measured: 4:2:0 costs most on the sharp blue checker (mean 2.3, worst 17 at both
    // qualities); full chroma at 95 stays within 0.5 on average, 3 at worst.
    for (const Case& c : {Case{90, false, 3.0, 24}, Case{95, false, 3.0, 24}, Case{95, true, 1.0, 6}}) {
        auto jpeg = encodeJPEG(Image(src), {c.quality, c.chroma444});
        ASSERT_TRUE(jpeg.ok()) << jpeg.error();
        EXPECT_EQ(detectImageFormat(*jpeg), ImageFormat::JPEG);
        auto decoded = decodeImage(*jpeg);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        const Bitmap& out = decoded->bitmap();
        ASSERT_EQ(out.width(), 64);
        ASSERT_EQ(out.height(), 48);
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Alpha is left out of the error, since JPEG stores none and the decoder has to
                // fill in 255.
                for (int k = 0; k < 3; ++k) {
                    const int d = std::abs(pixel(out, x, y)[k] - pixel(src, x, y)[k]);
                    sum += d;
                    worst = std::max(worst, d);
                }
                EXPECT_EQ(pixel(out, x, y)[3], 255);
            }
        }
        const double mean = sum / (64 * 48 * 3);
        EXPECT_LT(mean, c.maxMeanError) << "quality " << c.quality << (c.chroma444 ? " 4:4:4" : " 4:2:0");
        EXPECT_LE(worst, c.maxError) << "quality " << c.quality;
    }
}

// The fast round trip gives what encoding and decoding the whole image gives, to the byte: on a
// photo, on rows of colour that change at the seam (where interpolated chroma would show a split),
// at odd heights, both subsamplings, and on a small image that takes no thread.
TEST(ImageCodecTest, FastJPEGRoundTripEqualsEncodeThenDecode) {
    auto photo = decodeImageFile(kFixtures / "fujifilm_f40fd.jpg");
    ASSERT_TRUE(photo.ok()) << photo.error();
    // Copies the top rows into a bitmap of their own, so that one photo gives inputs of chosen
    // heights. The count must not exceed the photo's height.
    const auto firstRows = [&](int rows) {
        const Bitmap& b = photo->bitmap();
        std::vector<std::uint8_t> px(std::size_t(b.width()) * rows * 4);
        for (int y = 0; y < rows; ++y)
            std::memcpy(px.data() + std::size_t(y) * b.width() * 4, b.row(y), b.width() * 4u);
        return Bitmap::rgba(b.width(), rows, std::move(px));
    };
    const auto stripes = [](int w, int h) {
        std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
                // Three red rows, then three blue ones. The changes at rows 3, 9, 15 and so on
                // fall inside a pair of rows that share chroma in 4:2:0, so mixed colours occur
                // all the way down, wherever the image is divided.
                const bool red = (y / 3) % 2 == 0;
                p[0] = red ? 230 : 20;
                p[1] = static_cast<std::uint8_t>(x % 256);
                p[2] = red ? 10 : 240;
                p[3] = 255;
            }
        return Bitmap::rgba(w, h, std::move(px));
    };
    struct Case {
        const char* name;
        Bitmap bitmap;
        JPEGOptions options;
        ImageOrientation tag = ImageOrientation::Up;
    };
    // Heights 401, 333 and 997 are not multiples of 8, so their last row of JPEG blocks is only
    // partly filled.
    const Case cases[] = {
        {"photo", firstRows(400), {70, false}},
        {"photo, odd height, turned", firstRows(401), {70, false}, ImageOrientation::Right},
        {"photo, 4:4:4", firstRows(333), {70, true}},
        {"stripes", stripes(1100, 1000), {70, false}},
        {"stripes, quality 90", stripes(1100, 997), {90, false}},
        {"small", gradient(64, 48), {70, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image(c.bitmap, 1.0, c.tag);
        // The slow way gives the reference. The source bitmap could not serve, because JPEG itself
        // changes the pixels.
        auto jpeg = encodeJPEG(image, c.options);
        ASSERT_TRUE(jpeg.ok()) << jpeg.error();
        auto expected = decodeImage(*jpeg);
        ASSERT_TRUE(expected.ok()) << expected.error();
        auto fast = jpegRoundTrip(image, c.options);
        ASSERT_TRUE(fast.ok()) << fast.error();
        EXPECT_EQ(fast->imageOrientation(), c.tag);
        expectSamePixels(fast->bitmap(), expected->bitmap());
    }
}

// ---------------------------------------------------------------------------------------------
// Orientation

struct OrientationCase {
    int exif;
    ImageOrientation tag;
};
constexpr OrientationCase kOrientations[] = {
    {1, ImageOrientation::Up},
    {2, ImageOrientation::UpMirrored},
    {3, ImageOrientation::Down},
    {4, ImageOrientation::DownMirrored},
    {5, ImageOrientation::LeftMirrored},
    {6, ImageOrientation::Right},
    {7, ImageOrientation::RightMirrored},
    {8, ImageOrientation::Left},
};

TEST(ImageCodecTest, ExifOrientationMapsToTagsBothWays) {
    for (const auto& c : kOrientations) {
        EXPECT_EQ(orientationFromExif(c.exif), c.tag) << c.exif;
        EXPECT_EQ(exifFromOrientation(c.tag), c.exif) << c.exif;
    }
    EXPECT_EQ(orientationFromExif(0), ImageOrientation::Up);
    EXPECT_EQ(orientationFromExif(9), ImageOrientation::Up);
}

TEST(ImageCodecTest, OrientationTagSurvivesJPEGAndIsStandardEXIF) {
    ardeno::test::TempDirectory dir("ardeno-codec");
    std::string files;
    for (const auto& c : kOrientations) {
        const auto jpeg = jpegOf(Image(gradient(16, 8), 1.0, c.tag));
        auto decoded = decodeImage(jpeg);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(decoded->imageOrientation(), c.tag) << "EXIF " << c.exif;
        // The pixels stay as stored; only the tag says how to show them.
        EXPECT_EQ(decoded->bitmap().width(), 16);
        const auto path = dir / ("o" + std::to_string(c.exif) + ".jpg");
        ASSERT_TRUE(writeFileAtomically(path, jpeg).ok());
        files += " " + path.string();
    }

    // An independent reader agrees (one line per file; "-" where there is no entry: Up images
    // carry no EXIF block at all).
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool not installed";
    const std::string command = "exiftool -q -T -n -Orientation" + files;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    for (const auto& c : kOrientations) {
        char line[64] = {};
        ASSERT_TRUE(std::fgets(line, sizeof line, pipe.get())) << "EXIF " << c.exif;
        EXPECT_EQ(c.exif == 1 ? std::string("-\n") : std::to_string(c.exif) + "\n", line)
            << "EXIF " << c.exif;
    }
}

// Splices an APP1 block right after SOI.
std::vector<std::uint8_t> withAPP1(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t>& body) {
    // The length counts its own two bytes but not the marker, and is stored high byte first: a
    // body of 44 bytes gives 46, written 0x00 0x2E. It has to fit 16 bits, so a body may have at
    // most 65533 bytes.
    const std::size_t length = body.size() + 2;
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)};
    segment.insert(segment.end(), body.begin(), body.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

TEST(ImageCodecTest, ReadsLittleEndianExifAndIgnoresMalformedBlocks) {
    const auto plain = jpegOf(Image(gradient(16, 8)));
    // Intel byte order, two entries (orientation second), value 6.
    const std::vector<std::uint8_t> intel = {
        'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,  0,   8,   0, 0, 0,  //
        2,    0,                                                       //
        0x0F, 0x01, 2,   0,   4, 0, 0,   0,   'F', 'u', 'j', 0,        // Make, ASCII, inline
        0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,   0,   0,   0,        // Orientation = 6
        0,    0,    0,   0};
    auto decoded = decodeImage(withAPP1(plain, intel));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->imageOrientation(), ImageOrientation::Right);

    // Each of these must decode as Up without reading outside the block.
    const std::vector<std::vector<std::uint8_t>> malformed = {
        {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0},              // IFD far outside
        {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF, 0x01, 0x12},  // count too large
        {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 0, 42, 0, 0, 0, 8},                          // bad byte order
        {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
         0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 9,  0, 0, 0, 0, 0, 0},  // value out of range
        {'E', 'x', 'i', 'f', 0, 0},                                       // empty TIFF
    };
    for (std::size_t i = 0; i < malformed.size(); ++i) {
        auto image = decodeImage(withAPP1(plain, malformed[i]));
        ASSERT_TRUE(image.ok()) << i << ": " << image.error();
        EXPECT_EQ(image->imageOrientation(), ImageOrientation::Up) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Real-world files

TEST(ImageCodecTest, DecodesCameraGreyscaleAndCMYKFiles) {
    auto camera = decodeImageFile(kFixtures / "fujifilm_f40fd.jpg");
    ASSERT_TRUE(camera.ok()) << camera.error();
    EXPECT_EQ(camera->bitmap().width(), 3296);
    EXPECT_EQ(camera->bitmap().height(), 2472);
    EXPECT_EQ(camera->imageOrientation(), ImageOrientation::Up);

    auto grey = decodeImageFile(kFixtures / "greyscale_hopper.jpg");
    ASSERT_TRUE(grey.ok()) << grey.error();
    const Bitmap& g = grey->bitmap();
    ASSERT_EQ(g.width(), 128);
    ASSERT_EQ(g.height(), 128);
    int darkest = 255, lightest = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const std::uint8_t* p = pixel(g, x, y);
            // Grey files come out as RGBA like the others, with one value repeated in three
            // components and full alpha.
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255) << x << "," << y;
            darkest = std::min<int>(darkest, p[0]);
            lightest = std::max<int>(lightest, p[0]);
        }
    }
    EXPECT_LT(darkest, 40);
    EXPECT_GT(lightest, 200);

    // Adobe CMYK is stored inverted: read plainly it comes out as a negative. The file has a red
    // band at the top left and black in the middle.
    auto cmyk = decodeImageFile(kFixtures / "cmyk_adobe_small.jpg");
    ASSERT_TRUE(cmyk.ok()) << cmyk.error();
    const Bitmap& c = cmyk->bitmap();
    ASSERT_EQ(c.width(), 100);
    ASSERT_EQ(c.height(), 100);
    const std::uint8_t* red = pixel(c, 3, 2);
    // Limits instead of exact values leave room for JPEG loss. As a negative this red would come
    // out as cyan, with low red and high green and blue.
    EXPECT_GT(red[0], 230);
    EXPECT_LT(red[1], 40);
    EXPECT_LT(red[2], 50);
    const std::uint8_t* black = pixel(c, 50, 50);
    EXPECT_LT(black[0] + black[1] + black[2], 30);
}

TEST(ImageCodecTest, RefusesBrokenAndAbsurdFilesWithClearMessages) {
    struct Case {
        const char* file;
        const char* mentions;
    };
    for (const Case& c : {Case{"huge_dims_65535x65535.jpg", "too large"}, Case{"png_bad_crc.png", "CRC"},
                          Case{"png_chunk_bomb.png", "truncated"}}) {
        auto image = decodeImageFile(kFixtures / c.file);
        ASSERT_FALSE(image.ok()) << c.file;
        EXPECT_NE(image.error().find(c.mentions), std::string::npos) << image.error();
        EXPECT_NE(image.error().find(c.file), std::string::npos) << "names the file: " << image.error();
    }

    // The pixel limit is applied to the declared size, before anything is decoded.
    const auto jpeg = jpegOf(Image(gradient(16, 8)));
    auto limited = decodeImage(jpeg, DecodeOptions{100});
    ASSERT_FALSE(limited.ok());
    EXPECT_NE(limited.error().find("too large"), std::string::npos) << limited.error();
    auto png = encodePNG(gradient(16, 8));
    ASSERT_TRUE(png.ok());
    EXPECT_FALSE(decodeImage(*png, DecodeOptions{100}).ok());
    EXPECT_TRUE(decodeImage(*png, DecodeOptions{128}).ok());
}

// The size a JPEG's frame header or a PNG's IHDR declares, rewritten in place (the PNG's CRC made
// right again), so a small real file claims a huge picture.
void declareJPEGSize(std::vector<std::uint8_t>& jpeg, int width, int height) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return;
        }
    }
    ADD_FAILURE() << "no frame header";
}

void putBigEndian(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void declarePNGSize(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height) {
    putBigEndian(png.data() + 16, width);
    putBigEndian(png.data() + 20, height);
    std::uint32_t crc = 0xFFFFFFFF;  // over the chunk type and data of IHDR
    for (std::size_t i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    putBigEndian(png.data() + 29, ~crc);
}

// A stored (uncompressed) 8-bit grey TIFF of one strip holding `data`, declaring width x height.
std::vector<std::uint8_t> tiffDeclaring(std::uint32_t width, std::uint32_t height, std::size_t data) {
    const std::uint32_t entries[][3] = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8},
        {259, 3, 1},     {262, 3, 1},      {273, 4, 0},
        {277, 3, 1},     {278, 4, height}, {279, 4, static_cast<std::uint32_t>(data)}};
    const std::uint32_t count = std::size(entries), dataOffset = 8 + 2 + 12 * count + 4;
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, static_cast<std::uint8_t>(count), 0};
    for (const auto& e : entries) {
        const std::uint32_t value = e[0] == 273 ? dataOffset : e[2];
        const std::uint8_t entry[12] = {static_cast<std::uint8_t>(e[0]),
                                        static_cast<std::uint8_t>(e[0] >> 8),
                                        static_cast<std::uint8_t>(e[1]),
                                        0,
                                        1,
                                        0,
                                        0,
                                        0,
                                        static_cast<std::uint8_t>(value),
                                        static_cast<std::uint8_t>(value >> 8),
                                        static_cast<std::uint8_t>(value >> 16),
                                        static_cast<std::uint8_t>(value >> 24)};
        tiff.insert(tiff.end(), std::begin(entry), std::end(entry));
    }
    tiff.resize(tiff.size() + 4 + data, 0x80);
    std::fill_n(tiff.end() - static_cast<std::ptrdiff_t>(data) - 4, 4, 0);  // no next directory
    return tiff;
}

Bitmap noise(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 255);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < px.size(); ++i)
        if (i % 4 != 3) px[i] = static_cast<std::uint8_t>(random());
    return Bitmap::rgba(w, h, std::move(px));
}

// A flat grey picture through libjpeg with optimised Huffman tables: the most pixels a byte of
// scan data codes (256 a byte in a sequential file, about as many with libjpeg's progressive
// script).
std::vector<std::uint8_t> flatGreyJPEG(int width, int height, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    cinfo.optimize_coding = TRUE;
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width), 128);
    JSAMPROW rows[] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

TEST(ImageCodecTest, TheSizeLimitIsTheMemoryOfTheDecodedPixelsNotAPixelCount) {
    // A quarter of the memory, at most 2 GiB of RGBA.
    struct Limit {
        std::uint64_t memory, pixels;
    };
    for (const Limit& l : {Limit{24ull << 30, 512ull << 20}, Limit{8ull << 30, 512ull << 20},
                           Limit{4ull << 30, 256ull << 20}, Limit{2ull << 30, 128ull << 20}})
        EXPECT_EQ(decodedPixelLimit(l.memory), l.pixels) << l.memory;
    EXPECT_GE(decodedPixelLimit(), decodedPixelLimit(2ull << 30));

    // A medium-format camera's 102 megapixels, and a 16384 x 16384 picture (the GL texture limit
    // here), open on a machine of 8 GiB; 65535 x 65535 needs 16 GiB and is refused with the memory
    // it would take.
    const DecodeOptions eightGiB{decodedPixelLimit(8ull << 30)};
    EXPECT_TRUE(checkDeclaredSize(11648, 8736, eightGiB).ok());
    EXPECT_TRUE(checkDeclaredSize(16384, 16384, eightGiB).ok());
    const auto refused = checkDeclaredSize(65535, 65535, eightGiB);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "image too large to open: 65535 x 65535 pixels would need 16384 MB (at most 2048 MB here)");

    // Through the decoder, with this machine's limit: the 102-megapixel header passes the size
    // check (and is then refused for its few bytes of data); the fixture claiming 65535 x 65535
    // is refused for its size.
    auto mediumFormat = jpegOf(Image(noise(48, 32)));
    declareJPEGSize(mediumFormat, 11648, 8736);
    auto header = decodeImage(mediumFormat);
    ASSERT_FALSE(header.ok());
    EXPECT_EQ(header.error().find("too large"), std::string::npos) << header.error();
    EXPECT_NE(header.error().find("far too few"), std::string::npos) << header.error();
    auto huge = decodeImageFile(kFixtures / "huge_dims_65535x65535.jpg");
    ASSERT_FALSE(huge.ok());
    EXPECT_NE(huge.error().find("image too large to open: 65535 x 65535 pixels would need 16384 MB"),
              std::string::npos)
        << huge.error();
}

TEST(ImageCodecTest, AFileFarTooSmallForItsDeclaredSizeIsRefusedBeforeDecoding) {
    auto baseline = jpegOf(Image(noise(48, 32)));
    declareJPEGSize(baseline, 65500, 1500);
    const Bitmap small = noise(48, 32);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    ASSERT_EQ(0, tjCompress2(encoder.get(), small.data(), 48, 48 * 4, 32, TJPF_RGBA, &out, &size, TJSAMP_420,
                             90, TJFLAG_PROGRESSIVE));
    std::vector<std::uint8_t> progressive(out, out + size);
    tjFree(out);
    declareJPEGSize(progressive, 65500, 1500);
    auto png = encodePNG(noise(64, 64)).value();
    declarePNGSize(png, 16000, 6000);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    for (const Case& c : {Case{"baseline JPEG", baseline}, Case{"progressive JPEG", progressive},
                          Case{"PNG", png}, Case{"stored TIFF", tiffDeclaring(16000, 6000, 2000)}}) {
        auto image = decodeImage(c.bytes);
        if (image.ok()) {
            ADD_FAILURE() << c.what << " decoded at " << image->width() << " x " << image->height();
            continue;
        }
        EXPECT_NE(image.error().find(std::to_string(c.bytes.size()) + " bytes are far too few for the "),
                  std::string::npos)
            << c.what << ": " << image.error();
    }
    // The same files at their true sizes are whole.
    declareJPEGSize(baseline, 48, 32);
    declarePNGSize(png, 64, 64);
    for (const auto* bytes : {&baseline, &png}) EXPECT_TRUE(decodeImage(*bytes).ok());
    EXPECT_TRUE(decodeImage(tiffDeclaring(50, 40, 2000)).ok());
}

TEST(ImageCodecTest, FlatPicturesAtTheirFormatsBestCompressionStillOpen) {
    // Nothing compresses further than a flat picture: these reach the most pixels a byte that
    // JPEG's Huffman coding and PNG's deflate give.
    for (bool progressive : {false, true}) {
        const auto jpeg = flatGreyJPEG(4000, 3000, progressive);
        EXPECT_GT(4000.0 * 3000 / jpeg.size(), 240) << "pixels a byte";
        auto image = decodeImage(jpeg);
        ASSERT_TRUE(image.ok()) << image.error();
        EXPECT_EQ(image->width(), 4000);
        EXPECT_EQ(image->bitmap().row(2999)[0], 128);
    }
    const auto flat = Bitmap::rgba(4000, 3000, std::vector<std::uint8_t>(std::size_t(4000) * 3000 * 4, 200));
    const auto png = encodePNG(flat).value();
    EXPECT_GT(4000.0 * 3000 * 4 / png.size(), 900) << "bytes a byte";
    auto image = decodeImage(png);
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->bitmap().row(2999)[0], 200);
}

TEST(ImageCodecTest, CutOffAndForeignDataAreErrorsNotCrashes) {
    const auto jpeg = jpegOf(Image(gradient(64, 64)));
    for (std::size_t keep : {jpeg.size() / 2, jpeg.size() * 3 / 4}) {
        auto cut = decodeImage(std::span(jpeg).first(keep));
        ASSERT_FALSE(cut.ok()) << keep;
        EXPECT_NE(cut.error().find("truncated"), std::string::npos) << cut.error();
    }
    // Cut inside the headers, before the frame header: truncated too, not "empty".
    auto headerCut = decodeImage(std::span(jpeg).first(20));
    ASSERT_FALSE(headerCut.ok());
    EXPECT_NE(headerCut.error().find("truncated"), std::string::npos) << headerCut.error();

    auto png = encodePNG(gradient(64, 64));
    ASSERT_TRUE(png.ok());
    for (std::size_t keep : {std::size_t(8), std::size_t(40), png->size() / 2, png->size() - 4}) {
        EXPECT_FALSE(decodeImage(std::span(*png).first(keep)).ok()) << keep;
    }

    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    auto foreign = decodeImage(text);
    ASSERT_FALSE(foreign.ok());
    EXPECT_NE(foreign.error().find("not a photo in a known format"), std::string::npos) << foreign.error();
    EXPECT_EQ(detectImageFormat(text), ImageFormat::Unknown);
    EXPECT_FALSE(decodeImage(std::vector<std::uint8_t>{}).ok());
}

// ---------------------------------------------------------------------------------------------
// Files

TEST(ImageCodecTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
    ardeno::test::TempDirectory dir("ardeno-codec");
    const auto path = dir / "ArdenoFilm.jpeg";
    // The second content is far shorter, so a file overwritten in place without being cut would
    // keep bytes of the first.
    const std::vector<std::uint8_t> first(100000, 7), second = {1, 2, 3};
    ASSERT_TRUE(writeFileAtomically(path, first).ok());
    ASSERT_TRUE(writeFileAtomically(path, second).ok());
    auto read = readFileBytes(path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, second);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);

    // Failures: no folder, and a folder in the way of the target (rename fails after the write).
    auto noFolder = writeFileAtomically(dir / "missing" / "a.jpeg", second);
    ASSERT_FALSE(noFolder.ok());
    EXPECT_NE(noFolder.error().find("a.jpeg"), std::string::npos) << noFolder.error();
    // A non-empty folder cannot be renamed over.
    std::filesystem::create_directory(dir / "occupied");
    std::filesystem::create_directory(dir / "occupied" / "x");
    auto blocked = writeFileAtomically(dir / "occupied", second);
    ASSERT_FALSE(blocked.ok());
    // ArdenoFilm.jpeg and occupied make two. The iterator does not descend, so the folder x is not
    // counted, while a folder `missing` created by the failed write would make three.
    entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2) << "the temporary file was cleaned up";
}

TEST(ImageCodecTest, ReadingMissingFilesAndFoldersNamesThePath) {
    ardeno::test::TempDirectory dir("ardeno-codec");
    auto missing = decodeImageFile(dir / "nothing.jpg");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("nothing.jpg"), std::string::npos) << missing.error();
    // Linux lets a folder be opened for reading and refuses only the read itself, so a successful
    // open is not enough to go by.
    auto folder = readFileBytes(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find(dir.path().string()), std::string::npos) << folder.error();
}

// ---------------------------------------------------------------------------------------------
// Damaged photos and hostile files

// The same JPEG with `count` bytes taken out of the middle of its scan: the decoder meets bad data
// and fills in the rest, but the file still ends with its end marker.
std::vector<std::uint8_t> withScanBytesRemoved(std::vector<std::uint8_t> jpeg, std::size_t count) {
    // Keeps the last start-of-scan marker found. Within scan data a 0xFF byte is followed by a
    // stuffed zero or by a real marker, so this pair cannot be picture data.
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    // Halfway between that marker and the end of the file. count must stay below what is left
    // before the end marker: with the marker at 600 and a size of 3000, the cut starts at 1800 and
    // may take 1198 bytes.
    const std::size_t middle = (sos + jpeg.size()) / 2;
    jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(middle),
               jpeg.begin() + static_cast<std::ptrdiff_t>(middle + count));
    return jpeg;
}

TEST(ImageCodecTest, DamagedScanDecodesWithAWarningAndAMissingEndMarkerAlone) {
    const auto jpeg = jpegOf(Image(gradient(128, 96)));
    auto whole = decodeImage(jpeg);
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_TRUE(whole->decodeWarning.empty()) << whole->decodeWarning;

    // Corrupt scan data: rendered, never silently.
    auto damaged = decodeImage(withScanBytesRemoved(jpeg, 200));
    // Damage of this kind is not an error: the caller gets a picture and has to look at
    // decodeWarning to learn that part of it is filled in.
    ASSERT_TRUE(damaged.ok()) << damaged.error();
    EXPECT_NE(damaged->decodeWarning.find("corrupt data"), std::string::npos) << damaged->decodeWarning;

    // Only the end marker missing: the whole picture, the same pixels, no warning.
    auto unended = decodeImage(std::span(jpeg).first(jpeg.size() - 2));
    // The two bytes taken off are the end marker itself. A cut that loses picture data is an
    // error, but here none is lost.
    ASSERT_TRUE(unended.ok()) << unended.error();
    EXPECT_TRUE(unended->decodeWarning.empty()) << unended->decodeWarning;
    expectSamePixels(unended->bitmap(), whole->bitmap());
}

// Offsets of the start-of-scan markers (a progressive file has several).
std::vector<std::size_t> scanStarts(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) starts.push_back(i);
    return starts;
}

TEST(ImageCodecTest, EveryKindOfScanDamageWarnsAndStrayBytesBetweenMarkersDoNot) {
    const auto jpeg = jpegOf(Image(gradient(256, 192)));
    const Bitmap whole = decodeImage(jpeg).value().bitmap();
    const std::size_t sos = scanStarts(jpeg).back();
    const std::size_t middle = (sos + jpeg.size()) / 2;
    std::mt19937 random(11);
    auto changed = [&](std::size_t count,
                       const std::function<std::uint8_t(std::size_t, std::uint8_t)>& change) {
        std::vector<std::uint8_t> damaged = jpeg;
        for (std::size_t i = 0; i < count; ++i) damaged[middle + i] = change(i, damaged[middle + i]);
        return damaged;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        bool mayBeRefused;  // damage that forms a marker no decoder knows stops the decode
    };
    const Case damaged[] = {
        // Stuffed 0xFF bytes are all ones: no Huffman table has such a code.
        {"a bad Huffman code", changed(16, [](std::size_t i, std::uint8_t) { return i % 2 ? 0x00 : 0xFF; }),
         false},
        {"40 bytes flipped",
         changed(40, [](std::size_t, std::uint8_t b) { return static_cast<std::uint8_t>(~b); }), false},
        {"40 bytes xored",
         changed(40, [](std::size_t, std::uint8_t b) { return static_cast<std::uint8_t>(b ^ 0x5A); }), true},
        {"40 random bytes",
         changed(40, [&](std::size_t, std::uint8_t) { return static_cast<std::uint8_t>(random() & 0x7F); }),
         false},
        {"200 bytes taken out", withScanBytesRemoved(jpeg, 200), false},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        auto image = decodeImage(c.file);
        if (c.mayBeRefused && !image.ok()) {
            EXPECT_NE(image.error().find("invalid JPEG"), std::string::npos) << image.error();
            continue;
        }
        ASSERT_TRUE(image.ok()) << image.error();
        EXPECT_NE(image->decodeWarning.find("corrupt data"), std::string::npos) << image->decodeWarning;
    }

    // In a photo, damage more often throws the decoder off without a bad code: it decodes garbage
    // that ends a few dozen bytes before the end marker, and those left-over bytes are the only
    // sign. A crop of the camera photo, coded without restart markers, shows it.
    const Bitmap camera = decodeImageFile(kFixtures / "fujifilm_f40fd.jpg").value().bitmap();
    std::vector<std::uint8_t> crop(640 * 480 * 4);
    for (int y = 0; y < 480; ++y)
        std::memcpy(crop.data() + y * 640 * 4, pixel(camera, 1200, 1000 + y), 640 * 4);
    const auto photo = jpegOf(Image(Bitmap::rgba(640, 480, std::move(crop))));
    const std::size_t photoScan = scanStarts(photo).back();
    for (double at : {0.4, 0.5, 0.56, 0.6, 0.64}) {
        SCOPED_TRACE(at);
        std::vector<std::uint8_t> flipped = photo;
        const auto from = photoScan + static_cast<std::size_t>(double(photo.size() - photoScan) * at);
        for (std::size_t i = from; i < from + 40; ++i) flipped[i] = static_cast<std::uint8_t>(~flipped[i]);
        // Damage may also form a marker no decoder knows, which stops the decode: never silent either.
        auto image = decodeImage(flipped);
        EXPECT_TRUE(!image.ok() || image->decodeWarning.find("corrupt data") != std::string::npos)
            << image->decodeWarning;
        // A bad Huffman code far from the end of the data, where the decoder reads fastest: a photo's
        // size, not a thumbnail's, in which every code is read near the end.
        std::vector<std::uint8_t> badCode = photo;
        for (std::size_t i = 0; i < 16; ++i) badCode[from + i] = i % 2 ? 0x00 : 0xFF;
        auto decoded = decodeImage(badCode);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_NE(decoded->decodeWarning.find("bad Huffman code"), std::string::npos)
            << decoded->decodeWarning;
    }

    // Stray bytes between the segments of the header, and between the end of the scan and the end
    // marker: the picture is whole, nothing to say.
    auto inserted = [&](std::size_t at) {
        std::vector<std::uint8_t> file = jpeg;
        const std::uint8_t stray[] = {0, 0, 0x12, 0x34, 0};
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), std::begin(stray), std::end(stray));
        return file;
    };
    for (std::size_t at : {sos, jpeg.size() - 2}) {
        SCOPED_TRACE(at);
        auto image = decodeImage(inserted(at));
        ASSERT_TRUE(image.ok()) << image.error();
        EXPECT_EQ(image->decodeWarning, "");
        expectSamePixels(image->bitmap(), whole);
    }
}

TEST(ImageCodecTest, ProgressiveJPEGsWithoutTheirEndMarkerShowWhatTheirScansHold) {
    const Bitmap picture = gradient(96, 64);
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(tj, picture.data(), 96, 0, 64, TJPF_RGBA, &out, &size, TJSAMP_420, 90,
                          TJFLAG_ACCURATEDCT | TJFLAG_PROGRESSIVE),
              0);
    const std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    const auto scans = scanStarts(jpeg);
    ASSERT_GT(scans.size(), 3u);
    const Bitmap whole = decodeImage(jpeg).value().bitmap();

    // Every scan there, only the end marker missing: the whole picture, silently.
    auto unended = decodeImage(std::span(jpeg).first(jpeg.size() - 2));
    ASSERT_TRUE(unended.ok()) << unended.error();
    EXPECT_EQ(unended->decodeWarning, "");
    expectSamePixels(unended->bitmap(), whole);
    // The same in a real file from elsewhere.
    auto found = decodeImageFile(kFixtures / "truncated_small.jpg");
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found->decodeWarning, "");
    EXPECT_EQ(found->bitmap().width(), 100);

    // Cut inside the last scan, or between scans: shown, coarser, with a warning.
    for (std::size_t keep : {(scans.back() + jpeg.size()) / 2, scans.back(), (scans[1] + scans[2]) / 2}) {
        SCOPED_TRACE(keep);
        auto cut = decodeImage(std::span(jpeg).first(keep));
        ASSERT_TRUE(cut.ok()) << cut.error();
        EXPECT_NE(cut->decodeWarning.find("truncated"), std::string::npos) << cut->decodeWarning;
        EXPECT_EQ(cut->bitmap().width(), 96);
    }
}

TEST(ImageCodecTest, PhotoFilesShowWhatLiesUnderTheirTransparencyAsWhite) {
    ardeno::test::TempDirectory dir("ardeno-codec");
    // Red hidden under full transparency, blue at half, green opaque.
    const Bitmap rgba = Bitmap::rgba(3, 1, {255, 0, 0, 0, 0, 0, 255, 128, 0, 255, 0, 255});
    ASSERT_TRUE(writeFileAtomically(dir / "clear.png", encodePNG(rgba).value()).ok());
    auto photo = decodePhotoFile(dir / "clear.png");
    ASSERT_TRUE(photo.ok()) << photo.error();
    const std::uint8_t expected[] = {255, 255, 255, 255, 127, 127, 255, 255, 0, 255, 0, 255};
    ASSERT_EQ(photo->bitmap().width(), 3);
    EXPECT_EQ(0, std::memcmp(photo->bitmap().row(0), expected, sizeof expected));

    // The warning of a damaged photo reaches the caller, and errors name the file.
    ASSERT_TRUE(
        writeFileAtomically(dir / "damaged.jpg", withScanBytesRemoved(jpegOf(Image(gradient(128, 96))), 200))
            .ok());
    auto damaged = decodePhotoFile(dir / "damaged.jpg");
    ASSERT_TRUE(damaged.ok()) << damaged.error();
    EXPECT_FALSE(damaged->decodeWarning.empty());
    auto missing = decodePhotoFile(dir / "absent.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("absent.png"), std::string::npos) << missing.error();
}

TEST(ImageCodecTest, NonRegularAndOversizedFilesAreRefusedWithoutBlockingOrReading) {
    ardeno::test::TempDirectory dir("ardeno-codec");
    // A named pipe with no writer: a blocking open would wait for ever.
    const auto pipe = dir / "pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Reading runs on a thread of its own, so a blocked open holds up that thread and not the
    // test. An unexpected success comes back as the text "read" and fails the searches below.
    auto reading = std::async(std::launch::async, [&]() -> std::string {
        auto bytes = readFileBytes(pipe);
        return bytes ? std::string("read") : bytes.error();
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Opening the write end lets the reader's open return; without it the wait below, and the
        // destructor of a future from std::async, would never end. O_NONBLOCK makes this open fail
        // instead of waiting if no reader is there.
        const int unblock = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader go
        reading.wait();
        ::close(unblock);
        FAIL() << "opening a named pipe blocked";
    }
    const std::string fromPipe = reading.get();
    EXPECT_NE(fromPipe.find("named pipe"), std::string::npos) << fromPipe;
    EXPECT_NE(fromPipe.find("pipe.jpg"), std::string::npos) << fromPipe;

    // Beyond the bound (a sparse file: nothing is read or allocated before the refusal).
    const auto huge = dir / "huge.jpg";
    // The temporary stream is closed at the end of the statement, before the file is extended to
    // one byte beyond the bound.
    std::ofstream(huge).put('x');
    std::filesystem::resize_file(huge, kMaxPhotoFileBytes + 1);
    auto tooLarge = readFileBytes(huge);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_NE(tooLarge.error().find("too large"), std::string::npos) << tooLarge.error();
    // At the bound exactly the file is read, into a buffer of its size.
    std::ofstream(dir / "small.bin") << "0123456789";
    // The bound is inclusive: ten bytes are refused with 9 and read with 10.
    EXPECT_FALSE(readFileBytes(dir / "small.bin", 9).ok());
    auto exact = readFileBytes(dir / "small.bin", 10);
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(exact->size(), 10u);
    // Equal capacity shows that the buffer got its size from the file and did not grow while
    // reading.
    EXPECT_EQ(exact->capacity(), 10u);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ImageCodecTest, ConcurrentWritersOfOneNameEachKeepTheirOwnBytes) {
    ardeno::test::TempDirectory dir("ardeno-codec");
    constexpr int kWriters = 4, kRounds = 25;
    std::vector<std::vector<std::filesystem::path>> written(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                const std::vector<std::uint8_t> bytes(1000 + w * 100 + round, static_cast<std::uint8_t>(w));
                auto path = publishNewFile(dir.path(), bytes, [](int n) {
                    return n == 0 ? std::string("photo.jpg") : "photo-" + std::to_string(n) + ".jpg";
                });
                if (path) written[static_cast<std::size_t>(w)].push_back(*path);
            }
        });
    for (auto& t : writers) t.join();

    std::set<std::filesystem::path> all;
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_EQ(written[static_cast<std::size_t>(w)].size(), std::size_t(kRounds)) << "writer " << w;
        for (int round = 0; round < kRounds; ++round) {
            const auto& path = written[static_cast<std::size_t>(w)][static_cast<std::size_t>(round)];
            EXPECT_TRUE(all.insert(path).second) << "claimed twice: " << path;
            EXPECT_EQ(readFileBytes(path).value(),
                      std::vector<std::uint8_t>(1000 + w * 100 + round, static_cast<std::uint8_t>(w)))
                << path;
        }
    }
    EXPECT_EQ(namesIn(dir.path()).size(), std::size_t(kWriters * kRounds)) << "no temporary files left";

    // One attempt: a taken name is refused and the file there kept.
    auto refused = publishNewFile(
        dir.path(), std::vector<std::uint8_t>{1}, [](int) { return "photo.jpg"; }, 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("already exists"), std::string::npos) << refused.error();
    EXPECT_GE(std::filesystem::file_size(dir / "photo.jpg"), 1000u);
    // A missing folder is named.
    auto noFolder = publishNewFile(dir / "gone", std::vector<std::uint8_t>{1}, [](int) { return "a.jpg"; });
    ASSERT_FALSE(noFolder.ok());
    EXPECT_NE(noFolder.error().find((dir / "gone").string() + ":"), std::string::npos) << noFolder.error();
}

TEST(ImageCodecTest, TemporaryNamesFitWheneverTheFinalNameDoes) {
    ardeno::test::TempDirectory dir("ardeno-codec");
    // 255 bytes: the longest name a Linux file system takes; and 84 three-byte characters (252).
    std::string ascii(251, 'a');
    ascii += ".jpg";
    std::string wide;
    for (int i = 0; i < 84; ++i) wide += "\xE2\x82\xAC";  // €
    for (const std::string& name : {ascii, wide}) {
        const std::vector<std::uint8_t> bytes = {1, 2, 3};
        EXPECT_TRUE(writeFileAtomically(dir / name, bytes).ok()) << name.size();
        std::filesystem::remove(dir / name);
        auto published = publishNewFile(
            dir.path(), bytes, [&](int) { return name; }, 1);
        EXPECT_TRUE(published.ok()) << published.error();
    }
}

TEST(ImageCodecTest, OnlyOurOwnStaleTemporaryFilesAreRemoved) {
    ardeno::test::TempDirectory dir("ardeno-codec");
    auto make = [&](const std::string& name, int ageSeconds) {
        std::ofstream(dir / name) << "x";
        const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds);
        std::filesystem::last_write_time(dir / name, when);
    };
    struct Case {
        const char* name;
        int age;
        bool removed;
    };
    const Case cases[] = {
        {".ardeno-0123456789ab.tmp", 120, true},  // ours, stale
        {".ardeno-0123456789ac.tmp", 5, false},   // ours, a writer may be at work
        {".ardeno-save-Ab12Cd", 3600, true},      // an earlier version's library temporary
        // Names without our marker may be the user's or another program's, whatever they look like.
        {".IMG_1.jpg.partial", 3600, false},
        {".settings.json.tmp-123456", 3600, false},
        {".thesis.tex.tmp-20240101", 3600, false},
        {".ardeno-0123456789AB.tmp", 3600, false},   // not a form we make: upper case digits
        {".ardeno-0123456789abc.tmp", 3600, false},  // nor thirteen of them
        {".ardeno-save-Ab12Cd.bak", 3600, false},
        {"ArdenoFilm_20240501_143005.jpg", 3600, false},
        {".hidden", 3600, false},
        {".notes.tmp", 3600, false},
        {"ardeno-0123456789ab.tmp", 3600, false},  // not hidden: not a name we make
        {".download.partial", 3600, false},
    };
    for (const Case& c : cases) make(c.name, c.age);
    std::filesystem::create_directory(dir / ".ardeno-00000000000d.tmp");  // a folder is never ours
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path()), 2);
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / ".ardeno-00000000000d.tmp"));
}

}  // namespace
}  // namespace ardeno
