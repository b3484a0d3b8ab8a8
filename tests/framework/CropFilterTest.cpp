/*
 * Checks that a crop region is measured in the image after its rotation, first through sizes and
 * texture coordinates alone and then through rendered pixels. Expected pixels come from carrying
 * output pixel centres back into the input, or from cutting the region on the CPU out of an image
 * that a plain filter has turned. The image sizes and regions are chosen so that crop edges fall
 * on whole pixels, which is why the rendered comparisons allow no difference. The last test covers
 * the range check on the region.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "PrismelCropFilter.h"

using namespace prismel;
using ardeno::test::asymmetricBitmap;
using ardeno::test::pixelAt;
using ardeno::test::pixelsNear;
using ardeno::test::renderThrough;

TEST(PrismelCropFilter, SizeIsTheRegionOfTheRotatedInput) {
    struct Case {
        PrismelInputRotation rotation;
        Size expected;
    };
    // Half of 4000 × 3000 is 2000 × 1500. The two quarter-turn modes swap the sides first, so half
    // of 3000 × 4000 gives 1500 × 2000.
    for (const Case& c : {Case{noRotation, {2000, 1500}}, Case{rotateRight, {1500, 2000}},
                          Case{rotate180, {2000, 1500}}, Case{rotateRightFlipHorizontal, {1500, 2000}}}) {
        SCOPED_TRACE(c.rotation);
        PrismelCropFilter crop(Rect{0.25, 0.25, 0.5, 0.5});
        // The rotation is set before the size, so the size that follows is taken in the turned
        // image.
        crop.setInputRotation(c.rotation, 0);
        crop.setInputSize({4000, 3000}, 0);
        EXPECT_EQ(crop.sizeOfFBO(), c.expected);
        // The size before cropping but after the turn: the sides are swapped, the region is not
        // applied.
        const Size supplied = rotationSwapsWidthAndHeight(c.rotation) ? Size{3000, 4000} : Size{4000, 3000};
        EXPECT_EQ(crop.originallySuppliedInputSize(), supplied);
    }
    PrismelCropFilter full;
    EXPECT_EQ(full.cropRegion(), (Rect{0, 0, 1, 1}));
    full.setInputSize({640, 480}, 0);
    EXPECT_EQ(full.sizeOfFBO(), (Size{640, 480}));
}

TEST(PrismelCropFilter, TheFullRegionDrawsWithTheRotationTable) {
    // The numbers 0 to 7 run through the rotation modes, and the cast turns them into the enum.
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        PrismelCropFilter crop;
        crop.setInputRotation(static_cast<PrismelInputRotation>(mode), 0);
        const GLfloat* table =
            PrismelFilter::textureCoordinatesForRotation(static_cast<PrismelInputRotation>(mode));
        // Eight floats are four corners as x, y pairs. The comparison allows a few units in the
        // last place, as the crop may reach its values by arithmetic.
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(crop.cropTextureCoordinates()[i], table[i]) << i;
    }
}

// An off-centre region of the turned image, written out per rotation: x0 0.1, x1 0.6, y0 0.2, y1 0.5;
// each corner is taken back into the input by the rotation's own turn.
TEST(PrismelCropFilter, EveryRotationHasItsCoordinateRow) {
    // The corners in a row are (x0, y0), (x1, y0), (x0, y1), (x1, y1) of the turned image, and the
    // row index is the mode's number. For rotateRight a point (x, y) comes from (y, 1 - x) in the
    // input, so (0.1, 0.2) becomes (0.2, 0.9).
    const GLfloat rows[8][8] = {
        {0.1f, 0.2f, 0.6f, 0.2f, 0.1f, 0.5f, 0.6f, 0.5f},  // noRotation
        {0.8f, 0.1f, 0.8f, 0.6f, 0.5f, 0.1f, 0.5f, 0.6f},  // rotateLeft
        {0.2f, 0.9f, 0.2f, 0.4f, 0.5f, 0.9f, 0.5f, 0.4f},  // rotateRight
        {0.1f, 0.8f, 0.6f, 0.8f, 0.1f, 0.5f, 0.6f, 0.5f},  // flipVertical
        {0.9f, 0.2f, 0.4f, 0.2f, 0.9f, 0.5f, 0.4f, 0.5f},  // flipHorizontal
        {0.2f, 0.1f, 0.2f, 0.6f, 0.5f, 0.1f, 0.5f, 0.6f},  // rotateRightFlipVertical
        {0.8f, 0.9f, 0.8f, 0.4f, 0.5f, 0.9f, 0.5f, 0.4f},  // rotateRightFlipHorizontal
        {0.9f, 0.8f, 0.4f, 0.8f, 0.9f, 0.5f, 0.4f, 0.5f},  // rotate180
    };
    PrismelCropFilter crop(Rect{0.1, 0.2, 0.5, 0.3});
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        // One filter goes through all the modes, so a new rotation alone has to recompute the
        // coordinates, without the region being set again.
        crop.setInputRotation(static_cast<PrismelInputRotation>(mode), 0);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(crop.cropTextureCoordinates()[i], rows[mode][i], 1e-6) << i;
    }
    // A rotation outside the table leaves the coordinates as they were.
    crop.setInputRotation(static_cast<PrismelInputRotation>(9), 0);
    // The loop ended on mode 7, so its row is the one that must still stand.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(crop.cropTextureCoordinates()[i], rows[7][i], 1e-6) << i;
}

// A centred region (the camera's square) shows the middle of the turned image in every mode.
TEST(PrismelCropFilter, EveryRotationCropsTheMiddleOfTheTurnedImage) {
    const int w = 16, h = 8;
    const ardeno::Bitmap input = asymmetricBitmap(w, h);
    // On the 16 × 8 image the region is 8 × 6 pixels from (4, 1). On the 8 × 16 image after a
    // quarter turn it is 4 × 12 from (2, 2).
    const Rect region{0.25, 0.125, 0.5, 0.75};
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        const auto rotation = static_cast<PrismelInputRotation>(mode);
        auto crop = std::make_shared<PrismelCropFilter>(region);
        crop->setInputRotation(rotation, 0);
        const ardeno::Bitmap out = renderThrough(input, crop);
        const bool swaps = rotationSwapsWidthAndHeight(rotation);
        // An ASSERT leaves the test here, so pixels of an image with the wrong size are not
        // compared.
        ASSERT_EQ(out.width(), static_cast<int>((swaps ? h : w) * region.width));
        ASSERT_EQ(out.height(), static_cast<int>((swaps ? w : h) * region.height));
        EXPECT_TRUE(pixelsNear(
            out, static_cast<int>((swaps ? h : w) * region.width),
            static_cast<int>((swaps ? w : h) * region.height),
            [&](int x, int y) {
                // The added 0.5 aims at the pixel's centre. Without a swap, x = 0 gives 0.25 + 0.5
                // / 8 × 0.5 = 0.28125, which is 4.5 in the input, and truncation picks column 4
                // with no risk from rounding.
                const Point inTurnedImage{region.x + (x + 0.5) / out.width() * region.width,
                                          region.y + (y + 0.5) / out.height() * region.height};
                const Point p = PrismelFilter::rotatedPoint(inTurnedImage, rotation);
                return pixelAt(input, static_cast<int>(p.x * w), static_cast<int>(p.y * h));
            },
            0));
    }
}

// Cropping after the turn and turning after the crop agree: an off-centre region is the same part
// of the photo in every mode. The turn comes from the filter's own rotation table, the crop is
// taken on the CPU.
TEST(PrismelCropFilter, AnOffCentreRegionIsTheSamePartOfThePhotoInEveryMode) {
    const int w = 16, h = 8;
    const ardeno::Bitmap input = asymmetricBitmap(w, h);
    // Both regions fall on whole pixels in either orientation. The first is 8 × 2 from (4, 4)
    // unswapped and 4 × 4 from (2, 8) swapped; the second is 4 × 6 from (8, 0) or 2 × 12 from (4,
    // 0).
    for (const Rect region : {Rect{0.25, 0.5, 0.5, 0.25}, Rect{0.5, 0.0, 0.25, 0.75}}) {
        for (int mode = 0; mode < 8; ++mode) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", region x " << region.x);
            const auto rotation = static_cast<PrismelInputRotation>(mode);
            auto turn = std::make_shared<PrismelFilter>();
            turn->setInputRotation(rotation, 0);
            const ardeno::Bitmap turned = renderThrough(input, turn);
            auto crop = std::make_shared<PrismelCropFilter>(region);
            crop->setInputRotation(rotation, 0);
            const ardeno::Bitmap out = renderThrough(input, crop);
            // The offsets use the turned bitmap's own size, so they follow the swap without asking
            // for it.
            const int left = static_cast<int>(region.x * turned.width());
            const int top = static_cast<int>(region.y * turned.height());
            ASSERT_EQ(out.width(), static_cast<int>(region.width * turned.width()));
            ASSERT_EQ(out.height(), static_cast<int>(region.height * turned.height()));
            EXPECT_TRUE(pixelsNear(
                out, static_cast<int>(region.width * turned.width()),
                static_cast<int>(region.height * turned.height()),
                [&](int x, int y) { return pixelAt(turned, left + x, top + y); }, 0));
        }
    }
}

// Turned right (the camera's usual case), an off-centre region is taken in the turned image.
TEST(PrismelCropFilter, RotatedRightTheRegionIsInTheTurnedImage) {
    const int w = 16, h = 8;
    const ardeno::Bitmap input = asymmetricBitmap(w, h);
    const Rect region{0.25, 0.5, 0.5, 0.25};
    auto crop = std::make_shared<PrismelCropFilter>(region);
    crop->setInputRotation(rotateRight, 0);
    const ardeno::Bitmap out = renderThrough(input, crop);
    ASSERT_EQ(out.width(), 4);
    ASSERT_EQ(out.height(), 4);
    EXPECT_TRUE(pixelsNear(
        out, 4, 4,
        [&](int x, int y) {
            // The divisors 8 and 16 are the turned image's width and height. Output pixel (0, 0)
            // sits at (0.3125, 0.53125), which comes from (0.53125, 0.6875) in the input, that is
            // pixel (8, 5).
            const Point p =
                PrismelFilter::rotatedPoint({0.25 + (x + 0.5) / 8, 0.5 + (y + 0.5) / 16}, rotateRight);
            return pixelAt(input, static_cast<int>(p.x * w), static_cast<int>(p.y * h));
        },
        0));
}

TEST(PrismelCropFilter, ChangingTheRegionChangesTheNextFrame) {
    const ardeno::Bitmap input = asymmetricBitmap(8, 8);
    auto crop = std::make_shared<PrismelCropFilter>();
    // The region replaces the default full one before a frame is drawn. It is the top right
    // quarter, so output column 0 is input column 4.
    crop->setCropRegion({0.5, 0.0, 0.5, 0.5});
    const ardeno::Bitmap out = renderThrough(input, crop);
    ASSERT_EQ(out.width(), 4);
    ASSERT_EQ(out.height(), 4);
    EXPECT_TRUE(pixelsNear(
        out, 4, 4, [&](int x, int y) { return pixelAt(input, x + 4, y); }, 0));
}

TEST(PrismelCropFilterDeathTest, ARegionOutsideTheUnitSquareStops) {
    // In this style the child process runs the test from its start rather than continuing from a
    // fork in the middle, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is matched as a regular expression, hence the escaped dots.
    const char* expected =
        "Assertion failure in framework/Source/PrismelCropFilter: Invalid parameter not satisfying: "
        "newValue\\.origin\\.x >= 0 && newValue\\.origin\\.x <= 1 && newValue\\.origin\\.y >= 0 && "
        "newValue\\.origin\\.y <= 1 && newValue\\.size\\.width >= 0 && newValue\\.size\\.width <= 1 && "
        "newValue\\.size\\.height >= 0 && newValue\\.size\\.height <= 1";
    EXPECT_DEATH(PrismelCropFilter().setCropRegion({0, 0, 1.2, 1}), expected);
    // The constructor has to apply the same check as the setter.
    EXPECT_DEATH(PrismelCropFilter(Rect{-0.1, 0, 0.5, 0.5}), expected);
    // x + width past 1 is allowed: only the components are checked.
    PrismelCropFilter edge(Rect{0.8, 0, 0.5, 1});
    // The width is kept as given and not trimmed to the 0.2 that is left beside x = 0.8.
    EXPECT_EQ(edge.cropRegion().width, 0.5);
}
