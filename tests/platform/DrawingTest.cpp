/*
 * Draws small synthetic bitmaps through the drawing functions and compares the resulting pixels
 * with expected ones. makeRGBA builds the inputs; at reads a result back as straight RGBA, so
 * expectations need not follow the layout, and reds turns a picture of numbered pixels into a list
 * that shows their order. Turns and flips must match exactly, while resampled pictures are
 * compared within a tolerance. One table of orientation tags drives both the exact upright copy
 * and the size-limited one, the first serving as the reference for the second.
 */
#include "platform/Drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

namespace ardeno {
namespace {

using RGBA = std::array<int, 4>;

// Calls colourAt once per pixel, row by row from the top. Components are narrowed to a byte
// without clamping, so a callback must stay within 0..255: 256 would become 0.
Bitmap makeRGBA(int w, int h, const std::function<RGBA(int, int)>& colourAt) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const RGBA c = colourAt(x, y);
            for (int k = 0; k < 4; ++k) px[(std::size_t(y) * w + x) * 4 + k] = static_cast<std::uint8_t>(c[k]);
        }
    }
    return Bitmap::rgba(w, h, std::move(px));
}

// Every pixel different, so any wrong turn or mirror shows.
Bitmap asymmetric(int w, int h) {
    // In the 5 x 3 picture used below the last pixel (4, 2) is {81, 62, 50, 255}. From x = 13 on,
    // red (261) would wrap.
    return makeRGBA(w, h, [](int x, int y) { return RGBA{x * 20 + 1, y * 30 + 2, x * 7 + y * 11, 255}; });
}

// Straight RGBA of any layout, read back through Bitmap::toRGBA.
RGBA at(const Bitmap& b, int x, int y) {
    // The converted copy is held in a local because p points into it until the four components are
    // read. Each call converts the whole bitmap, so this suits small pictures only.
    const Bitmap rgba = b.toRGBA();
    const std::uint8_t* p = rgba.row(y) + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Compares only width times bytes per pixel in each row, so padding may differ. The layouts are
// not compared: both bitmaps must have the same bits per pixel, since the row length is taken from
// the first.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    const std::size_t rowBytes = std::size_t(a.width()) * std::size_t(a.layout().bitsPerPixel / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
    }
    return true;
}

void expectNear(const RGBA& actual, const RGBA& expected, int tolerance, const std::string& where) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << where << " component " << k;
}

// ---------------------------------------------------------------------------------------------
// Redraw for upload

TEST(DrawingTest, RedrawGivesPremultipliedBGRAWordsInCairoLayout) {
    const Bitmap src = makeRGBA(2, 1, [](int x, int) { return x == 0 ? RGBA{200, 100, 50, 128} : RGBA{10, 20, 30, 255}; });
    const Bitmap out = redrawPremultipliedBGRA(src, 2, 1);
    const BitmapLayout& l = out.layout();
    EXPECT_EQ(l.width, 2);
    EXPECT_EQ(l.height, 1);
    EXPECT_EQ(l.bytesPerRow, 8u);
    EXPECT_EQ(l.bitsPerPixel, 32);
    EXPECT_EQ(l.bitsPerComponent, 8);
    EXPECT_EQ(l.alphaInfo, AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(l.byteOrder, ByteOrder::Little32);
    EXPECT_FALSE(l.floatComponents);
    // Bytes in memory: B, G, R, A with colour scaled by alpha (200 * 128 / 255 = 100.4 ...).
    const std::uint8_t* p = out.data();
    EXPECT_NEAR(p[0], 25, 1);
    EXPECT_NEAR(p[1], 50, 1);
    EXPECT_NEAR(p[2], 100, 1);
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(p[4], 30);
    EXPECT_EQ(p[5], 20);
    EXPECT_EQ(p[6], 10);
    EXPECT_EQ(p[7], 255);
    // Undoing the premultiplication magnifies rounding: 100 * 255 / 128 is 199.2, not 200, and one
    // step in a stored byte is worth about two straight ones at this alpha.
    expectNear(at(out, 0, 0), {200, 100, 50, 128}, 2, "straight again");
}

TEST(DrawingTest, RedrawStretchesWithoutFadedEdgesAndAveragesWhenReducing) {
    // A uniform picture stays uniform when enlarged: the edges do not blend with the empty outside.
    const Bitmap flat = makeRGBA(2, 2, [](int, int) { return RGBA{90, 160, 220, 255}; });
    // Factors of 3.5 and 2.5 put target pixels beyond the centres of the outer source pixels,
    // where blending with the outside would show first.
    const Bitmap big = redrawPremultipliedBGRA(flat, 7, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) expectNear(at(big, x, y), {90, 160, 220, 255}, 1, "enlarged");
    }
    // A one-pixel checkerboard reduced 8 times becomes grey, not a sample of black or white.
    const Bitmap checker = makeRGBA(64, 64, [](int x, int y) {
        const int v = (x + y) % 2 ? 255 : 0;
        return RGBA{v, v, v, 255};
    });
    // Each target pixel covers 8 x 8 source pixels, 32 black and 32 white, with a mean of 127.5.
    // The outermost ring is left out of the check.
    const Bitmap small = redrawPremultipliedBGRA(checker, 8, 8);
    for (int y = 1; y < 7; ++y) {
        for (int x = 1; x < 7; ++x) expectNear(at(small, x, y), {128, 128, 128, 255}, 12, "reduced");
    }
    // Layouts without alpha (24-bit RGB) are redrawn opaque.
    BitmapLayout rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.bytesPerRow = 8;  // padded
    rgb.bitsPerPixel = 24;
    rgb.alphaInfo = AlphaInfo::None;
    const Bitmap packed(rgb, {1, 2, 3, 4, 5, 6, 0, 0});
    // Two 3-byte pixels and two padding bytes make the 8-byte row, so pixel 1 starts at byte 3.
    // Tolerance 0 holds because equal size and full alpha leave nothing to round.
    expectNear(at(redrawPremultipliedBGRA(packed, 2, 1), 1, 0), {4, 5, 6, 255}, 0, "rgb");
    // Premultiplied RGBA keeps its values: only the byte order changes.
    BitmapLayout premultipliedRGBA = Bitmap::rgba(1, 1).layout();
    premultipliedRGBA.alphaInfo = AlphaInfo::PremultipliedLast;
    // If the source were taken as straight colour, alpha would be applied a second time and red
    // would fall from 100 to about 50.
    const Bitmap pm = redrawPremultipliedBGRA(Bitmap(premultipliedRGBA, {100, 50, 25, 128}), 1, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(pm.data(), pm.data() + 4), (std::vector<std::uint8_t>{25, 50, 100, 128}));
}

TEST(DrawingTest, RedrawHandlesSourcesWiderThanCairoAllows) {
    // Cairo image surfaces take at most 32767 pixels a side, so this row cannot become one surface
    // as it is.
    const int wide = 40000;
    const Bitmap src = makeRGBA(wide, 1, [](int x, int) { return x < 20000 ? RGBA{255, 0, 0, 255} : RGBA{0, 0, 255, 255}; });
    const Bitmap out = redrawPremultipliedBGRA(src, 10, 1);
    // Each target pixel stands for 4000 source columns: pixel 1 for 4000..7999 and pixel 8 for
    // 32000..35999, a range that includes cairo's limit. Both lie well away from the colour change
    // at 20000.
    expectNear(at(out, 1, 0), {255, 0, 0, 255}, 2, "left half");
    expectNear(at(out, 8, 0), {0, 0, 255, 255}, 2, "right half");
}

TEST(DrawingDeathTest, InvalidCanvasSizeIsAProgrammingError) {
    const Bitmap src = asymmetric(2, 2);
    // The call runs in a child process that must die with this text, matched as a regular
    // expression, in its error output.
    EXPECT_DEATH(redrawPremultipliedBGRA(src, 0, 4), "Invalid canvas size: 0 x 4");
}

// ---------------------------------------------------------------------------------------------
// Turns, mirrors and orientation tags

// A 3 x 2 bitmap with pixels A B C / D E F (red component 40 times 1..6).
Bitmap letters() {
    // E, at (1, 1), gets 40 * (1 + 1 + 3) = 200, and the largest value, 240 for F, still fits a
    // byte.
    return makeRGBA(3, 2, [](int x, int y) { return RGBA{40 * (1 + x + 3 * y), 0, 0, 255}; });
}

// The letter numbers 1..6 of a bitmap, row by row.
std::vector<int> reds(const Bitmap& b) {
    std::vector<int> out;
    for (int y = 0; y < b.height(); ++y) {
        // Adding half a step before dividing rounds to the nearest letter: a red of 195 gives 215
        // / 40 = 5, still E.
        for (int x = 0; x < b.width(); ++x) out.push_back((at(b, x, y)[0] + 20) / 40);
    }
    return out;
}

// The width is kept because the flat list alone cannot tell 3 x 2 from 2 x 3. The codec tests have
// another struct of this name with other fields, so both must stay in their unnamed namespaces.
struct OrientationCase {
    ImageOrientation tag;
    int width;
    std::vector<int> shown;  // row by row
};

// How each tag shows A B C / D E F (the EXIF meanings of orientations 1..8).
const std::vector<OrientationCase> kShown = {
    {ImageOrientation::Up, 3, {1, 2, 3, 4, 5, 6}},
    {ImageOrientation::UpMirrored, 3, {3, 2, 1, 6, 5, 4}},
    {ImageOrientation::Down, 3, {6, 5, 4, 3, 2, 1}},
    {ImageOrientation::DownMirrored, 3, {4, 5, 6, 1, 2, 3}},
    {ImageOrientation::LeftMirrored, 2, {1, 4, 2, 5, 3, 6}},
    {ImageOrientation::Right, 2, {4, 1, 5, 2, 6, 3}},
    {ImageOrientation::RightMirrored, 2, {6, 3, 5, 2, 4, 1}},
    {ImageOrientation::Left, 2, {3, 6, 2, 5, 1, 4}},
};

TEST(DrawingTest, UprightImageShowsEveryTagCorrectly) {
    for (const auto& c : kShown) {
        const Image upright = uprightImage(Image(letters(), 2.0, c.tag));
        EXPECT_EQ(upright.imageOrientation(), ImageOrientation::Up);
        EXPECT_EQ(upright.scale(), 2.0);
        EXPECT_EQ(upright.bitmap().width(), c.width) << int(c.tag);
        EXPECT_EQ(reds(upright.bitmap()), c.shown) << "tag " << int(c.tag);
    }
}

TEST(DrawingTest, QuarterTurnsAndMirrorsAreExactAndUndoThemselves) {
    const Bitmap src = asymmetric(5, 3);
    EXPECT_EQ(reds(rotateClockwise(letters())), (std::vector<int>{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(reds(rotateCounterClockwise(letters())), (std::vector<int>{3, 6, 2, 5, 1, 4}));
    EXPECT_EQ(reds(flipHorizontal(letters())), (std::vector<int>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(reds(flipVertical(letters())), (std::vector<int>{4, 5, 6, 1, 2, 3}));

    Bitmap turned = src;
    for (int i = 0; i < 4; ++i) {
        turned = rotateClockwise(turned);
        // Odd numbers of turns swap the sides, so 5 x 3 is 3 wide after turns 1 and 3. After turn
        // 2 the size is the original again, and only the pixels can tell it from the source.
        EXPECT_EQ(turned.width(), i % 2 == 0 ? 3 : 5);
        if (i < 3) {
            EXPECT_FALSE(samePixels(turned, src)) << i + 1 << " turns";
        }
    }
    EXPECT_TRUE(samePixels(turned, src));
    EXPECT_TRUE(samePixels(rotateCounterClockwise(rotateClockwise(src)), src));
    EXPECT_TRUE(samePixels(rotateClockwise(rotateClockwise(src)), rotate180(src)));
    EXPECT_TRUE(samePixels(flipHorizontal(flipHorizontal(src)), src));
    EXPECT_TRUE(samePixels(flipVertical(flipVertical(src)), src));
    EXPECT_TRUE(samePixels(flipHorizontal(flipVertical(src)), rotate180(src)));
}

TEST(DrawingTest, TurnsKeepTheLayoutAndDropRowPadding) {
    // Premultiplied BGRA with rows padded to 16 bytes, 2 x 2: the bytes move as whole pixels.
    BitmapLayout l = premultipliedBGRALayout(2, 2);
    l.bytesPerRow = 16;
    const Bitmap src(l, {1, 1, 1, 10, 2, 2, 2, 20, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  //
                         3, 3, 3, 30, 4, 4, 4, 40, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    const Bitmap turned = rotateClockwise(src);
    EXPECT_EQ(turned.layout().alphaInfo, AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(turned.layout().byteOrder, ByteOrder::Little32);
    EXPECT_EQ(turned.bytesPerRow(), 8u);
    // The left column, read from the bottom up, becomes the top row: 3, then 1. The right column
    // gives 4, then 2. No 0xEE may appear, as the new rows are packed.
    const std::vector<std::uint8_t> expected = {3, 3, 3, 30, 1, 1, 1, 10, 4, 4, 4, 40, 2, 2, 2, 20};
    EXPECT_EQ(std::vector<std::uint8_t>(turned.data(), turned.data() + turned.byteCount()), expected);

    // Three bytes a pixel (RGB) turn as well.
    BitmapLayout rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.bytesPerRow = 6;
    rgb.bitsPerPixel = 24;
    rgb.alphaInfo = AlphaInfo::None;
    // The triples swap places but keep their inner order; reversing bytes would give 6, 5, 4, 3,
    // 2, 1.
    const Bitmap flipped = flipHorizontal(Bitmap(rgb, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(std::vector<std::uint8_t>(flipped.data(), flipped.data() + 6), (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
}

// Four colour quadrants, so a scaled redraw can be checked for orientation at each quadrant's centre.
RGBA quadrant(int qx, int qy) {
    // The index runs row by row: (1, 0) is green and (0, 1) is blue. All four colours differ, so
    // each tag gives an arrangement of its own.
    static const RGBA colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    return colours[qy * 2 + qx];
}

TEST(DrawingTest, FittedUprightImageAgreesWithTheExactOneForEveryTag) {
    const int w = 80, h = 40;
    // Integer division halves each axis: x = 39 gives 78 / 80 = 0 and x = 40 gives 1.
    const Bitmap src = makeRGBA(w, h, [&](int x, int y) { return quadrant(x * 2 / w, y * 2 / h); });
    for (const auto& c : kShown) {
        const Image image(src, 1.0, c.tag);
        const Bitmap exact = uprightImage(image).bitmap();
        const Image fitted = uprightImage(image, 20);
        const Bitmap& f = fitted.bitmap();
        EXPECT_EQ(fitted.imageOrientation(), ImageOrientation::Up);
        // The limit of 20 on the longer side takes 80 x 40 down to 20 x 10, or to 10 x 20 for the
        // tags that turn the picture; the comparison with the exact copy tells the two apart.
        ASSERT_EQ(std::max(f.width(), f.height()), 20) << int(c.tag);
        ASSERT_EQ(std::min(f.width(), f.height()), 10) << int(c.tag);
        ASSERT_EQ(f.width() > f.height(), exact.width() > exact.height()) << int(c.tag);
        for (int qy = 0; qy < 2; ++qy) {
            for (int qx = 0; qx < 2; ++qx) {
                // Samples the quadrant centres at both sizes, for an unturned picture columns 20
                // and 60 against 5 and 15, away from the borders where scaling mixes colours.
                const RGBA want = at(exact, (2 * qx + 1) * exact.width() / 4, (2 * qy + 1) * exact.height() / 4);
                const RGBA got = at(f, (2 * qx + 1) * f.width() / 4, (2 * qy + 1) * f.height() / 4);
                expectNear(got, want, 3, "tag " + std::to_string(int(c.tag)));
            }
        }
    }
    // Within the limit: the exact copy, whatever the limit.
    const Image small = uprightImage(Image(letters(), 1.0, ImageOrientation::Right), 4096);
    EXPECT_EQ(reds(small.bitmap()), (std::vector<int>{4, 1, 5, 2, 6, 3}));
}

TEST(DrawingTest, FitLongerSideBringsOnlyLargeSidesDown) {
    struct Case {
        double w, h;
        PixelSize fitted;
    };
    // 6000 x 4000 gives 4000 * 4096 / 6000 = 2730.7, cut down to 2730. A side equal to the limit
    // stays as it is, and 100000 x 1 shows the minimum of one pixel where the plain product would
    // be 0.04.
    for (const Case& c : {Case{6000, 4000, {4096, 2730}}, Case{4000, 6000, {2730, 4096}}, Case{3000, 4000, {3000, 4000}},
                          Case{5000, 5000, {4096, 4096}}, Case{4096, 100, {4096, 100}}, Case{100000, 1, {4096, 1}}}) {
        EXPECT_EQ(fitLongerSide(c.w, c.h, 4096), c.fitted) << c.w << " x " << c.h;
    }
}

// ---------------------------------------------------------------------------------------------
// Canvas drawing

TEST(DrawingTest, OpacityCanvasScalesAlphaAndColourTogether) {
    const Bitmap leak = makeRGBA(4, 2, [](int x, int) { return x < 2 ? RGBA{255, 128, 0, 255} : RGBA{0, 0, 255, 128}; });
    const Image faded = imageWithOpacity(Image(leak), 0.28);
    const Bitmap& b = faded.bitmap();
    EXPECT_EQ(b.layout().alphaInfo, AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.height(), 2);
    // Premultiplied bytes B, G, R, A: 0.28 * 255 = 71.4.
    const std::uint8_t* p = b.data();
    EXPECT_NEAR(p[3], 71, 1);
    EXPECT_NEAR(p[2], 71, 1);
    EXPECT_NEAR(p[1], 36, 1);
    EXPECT_EQ(p[0], 0);
    EXPECT_NEAR(at(b, 3, 1)[3], 36, 1);  // 128 * 0.28
    // Dividing by alpha 71 makes one stored step worth 255 / 71 = 3.6 straight units, hence the
    // tolerance of 4.
    expectNear(at(b, 0, 0), {255, 128, 0, 71}, 4, "straight colour kept");

    // The canvas is the image's size in points times the canvas scale, and the image is upright.
    const Image doubled = imageWithOpacity(Image(letters(), 1.0, ImageOrientation::Right), 0.55, 2.0);
    // The tag Right turns 3 x 2 into 2 x 3 points, and the canvas scale of 2 makes that 4 x 6
    // pixels. Alpha is 0.55 * 255 = 140.25.
    EXPECT_EQ(doubled.scale(), 2.0);
    EXPECT_EQ(doubled.bitmap().width(), 4);
    EXPECT_EQ(doubled.bitmap().height(), 6);
    EXPECT_NEAR(at(doubled.bitmap(), 0, 0)[3], 140, 1);
    EXPECT_NEAR(at(doubled.bitmap(), 0, 0)[0], 160, 2);  // D shows at the top left after a clockwise turn
    EXPECT_NEAR(at(doubled.bitmap(), 3, 5)[0], 120, 2);  // C at the bottom right
}

TEST(DrawingTest, ScaledImageStretchesUprightToTheExactSize) {
    const Bitmap src = makeRGBA(40, 20, [](int x, int y) { return quadrant(x / 20, y / 10); });
    // The target is given in pixels, not points: the source scale of 2 has no influence on it and
    // the result has scale 1. Proportions are not kept, as 2:1 becomes 1:3.
    const Image scaled = scaledImage(Image(src, 2.0, ImageOrientation::UpMirrored), 30, 90);
    EXPECT_EQ(scaled.scale(), 1.0);
    EXPECT_EQ(scaled.imageOrientation(), ImageOrientation::Up);
    ASSERT_EQ(scaled.bitmap().width(), 30);
    ASSERT_EQ(scaled.bitmap().height(), 90);
    // Quadrants are now 15 x 45 pixels, so (7, 20) and (22, 70) lie near the centres of the top
    // left and bottom right ones.
    expectNear(at(scaled.bitmap(), 7, 20), quadrant(1, 0), 2, "mirrored: top right shows top left");
    expectNear(at(scaled.bitmap(), 22, 70), quadrant(0, 1), 2, "bottom left shows bottom right");
}

TEST(DrawingTest, EvenOddFillPunchesTheInnerRectangleOut) {
    // The numbers are x, y, width and height, so the inner rectangle covers columns 3..6 and rows
    // 2..5. A point there lies in two rectangles, an even count, and stays empty; between the two
    // the count is one and it is filled.
    const RectF rects[] = {{0, 0, 10, 8}, {3, 2, 4, 4}};
    const Bitmap mask = fillEvenOdd(12, 10, rects, Colour{0, 0, 0, 1});
    EXPECT_EQ(at(mask, 1, 1), (RGBA{0, 0, 0, 255}));  // between the rectangles
    EXPECT_EQ(at(mask, 5, 4)[3], 0);                   // inside the inner one
    EXPECT_EQ(at(mask, 11, 9)[3], 0);                  // outside both
    EXPECT_EQ(at(mask, 9, 7)[3], 255);
}

}  // namespace
}  // namespace ardeno
