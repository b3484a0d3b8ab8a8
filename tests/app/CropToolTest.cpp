// The crop tool: its geometry as plain functions (box layout, corner and move drags, the region),
// the dimming mask, and the tool in the editor from opening to the cropped working image.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "app/CropTool.h"
#include "app/EditToolPanel.h"
#include "app/ViewController.h"

namespace ardeno {
namespace {

using prismel::Point;
using prismel::Size;
using test::EditorTest;
using test::pixelAt;
using test::RGBA;

TEST(CropGeometry, TheBoxLiesOverTheDisplayedPhoto) {
    struct Case {
        Size photo;
        double boxHeight;
        Rect expected;
    };
    const Case cases[] = {
        {{400, 300}, 312, {0, 39.75, 310, 232.5}},  // landscape: full width
        {{300, 300}, 400, {0, 45, 310, 310}},       // square counts as landscape
        {{300, 400}, 400, {5, 0, 300, 400}},        // portrait: full height
        {{300, 320}, 312, {8.75, 0, 292.5, 312}},
        {{311, 312},
         312,
         {0, (312 - 312.0 * 310 / 311) / 2, 310, 312.0 * 310 / 311}},  // too wide for full height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo.width);
        const Rect r = cropBoxFrame(c.photo, c.boxHeight);
        // Kept in single precision.
        EXPECT_NEAR(r.x, c.expected.x, 1e-4);
        EXPECT_NEAR(r.y, c.expected.y, 1e-4);
        EXPECT_NEAR(r.width, c.expected.width, 1e-4);
        EXPECT_NEAR(r.height, c.expected.height, 1e-4);
    }
}

// Box 300 x 400: a tenth is 30 across and 40 down.
const Size kBox{300, 400};

TEST(CropGeometry, TheFirstCornerDragSquaresTheFrameByItsWidth) {
    for (int tag = 0; tag < 4; ++tag) {
        SCOPED_TRACE(tag);
        const Rect whole{0, 0, 300, 400};
        // Touch the handle where it is, no translation yet.
        const Point corner{tag >= 2 ? 300.0 : 0.0, tag == 1 || tag == 3 ? 300.0 : 0.0};
        const Rect r = dragCropCorner(tag, whole, kBox, corner, {0, 0});
        EXPECT_EQ(r, (Rect{0, 0, 300, 300}));
    }
    EXPECT_EQ(dragCropCorner(7, Rect{0, 0, 300, 400}, kBox, {10, 10}, {5, 5}), (Rect{0, 0, 300, 400}));
}

TEST(CropGeometry, CornersStopATenthFromTheOppositeSidesAndAtTheBoxAlongTheDiagonal) {
    struct Case {
        int tag;
        Rect start;
        Point location, translation;
        Rect expected;
    };
    const Case cases[] = {
        // Dragged inwards past the opposite corner: x decides, then y decides.
        {3, {0, 0, 300, 300}, {0, 0}, {-300, -300}, {0, 0, 30, 30}},
        {3, {0, 0, 300, 300}, {0, 0}, {-100, -300}, {0, 0, 40, 40}},
        {0, {50, 50, 200, 200}, {290, 390}, {340, 240}, {220, 220, 30, 30}},
        {0, {50, 50, 200, 200}, {290, 390}, {240, 340}, {210, 210, 40, 40}},
        {1, {50, 50, 200, 200}, {290, 0}, {340, -240}, {220, 50, 30, 30}},
        {1, {50, 50, 200, 200}, {290, 0}, {240, -340}, {210, 50, 40, 40}},
        {2, {50, 50, 200, 200}, {0, 390}, {-340, 240}, {50, 220, 30, 30}},
        {2, {50, 50, 200, 200}, {0, 390}, {-240, 340}, {50, 210, 40, 40}},
        // Dragged outwards: the corner stops where the diagonal leaves the box.
        {3, {50, 50, 100, 100}, {500, 500}, {450, 450}, {50, 50, 250, 250}},
        {0, {100, 150, 100, 100}, {-50, -50}, {-150, -200}, {0, 50, 200, 200}},
        {0, {100, 150, 100, 100}, {-50, -50}, {-200, -150}, {0, 50, 200, 200}},
        {1, {100, 100, 100, 100}, {-80, 500}, {-180, 400}, {0, 100, 200, 200}},
        {2, {100, 100, 100, 100}, {500, -80}, {400, -180}, {100, 0, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "handle " << c.tag << " from " << c.start.x << "," << c.start.y);
        EXPECT_EQ(dragCropCorner(c.tag, c.start, kBox, c.location, c.translation), c.expected);
    }
}

// Whatever the touches, a dragged square stays a square inside the box with its opposite corner
// fixed.
TEST(CropGeometry, RandomDragsKeepASquareInsideTheBox) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(-200, 600), start(0, 1);
    for (const Size box : {Size{300, 400}, Size{310, 232.5}, Size{234, 312}}) {
        for (int tag = 0; tag < 4; ++tag) {
            Rect square{0, 0, box.width, box.height};
            for (int event = 0; event < 400; ++event) {
                const Rect before = squaredCropFrame(square, box);
                const Point location{along(random), along(random)},
                    translation{along(random) - 200, along(random) - 200};
                const Rect r = dragCropCorner(tag, square, box, location, translation);
                ASSERT_NEAR(r.width, r.height, 1e-9);
                ASSERT_GE(r.width, std::min(0.1 * box.width, 0.1 * box.height) - 1e-9);
                ASSERT_GE(r.x, -1e-9);
                ASSERT_GE(r.y, -1e-9);
                ASSERT_LE(r.x + r.width, box.width + 1e-9);
                ASSERT_LE(r.y + r.height, box.height + 1e-9);
                const bool left = tag == 0 || tag == 1, top = tag == 0 || tag == 2;
                if (left)
                    ASSERT_NEAR(r.x + r.width, before.x + before.width, 1e-9);
                else
                    ASSERT_NEAR(r.x, before.x, 1e-9);
                if (top)
                    ASSERT_NEAR(r.y + r.height, before.y + before.width, 1e-9);
                else
                    ASSERT_NEAR(r.y, before.y, 1e-9);
                const prismel::Rect region = cropRegion(r, box);
                ASSERT_LE(region.x + region.width, 1 + 1e-12);
                ASSERT_LE(region.y + region.height, 1 + 1e-12);
                // Now and then move it somewhere else, so every part of the box is reached.
                square = event % 5 == 0
                             ? moveCropFrame(r, box, {start(random) * box.width, start(random) * box.height})
                             : r;
            }
        }
    }
}

TEST(CropGeometry, AMoveKeepsTheSizeAndStopsAtTheEdges) {
    const Rect start{50, 50, 100, 100};
    EXPECT_EQ(moveCropFrame(start, kBox, {30, 20}), (Rect{80, 70, 100, 100}));
    EXPECT_EQ(moveCropFrame(start, kBox, {1000, -1000}), (Rect{200, 0, 100, 100}));
    EXPECT_EQ(moveCropFrame(start, kBox, {-1000, 1000}), (Rect{0, 300, 100, 100}));
}

TEST(CropGeometry, TheRegionIsAlwaysWithinTheUnitSquare) {
    EXPECT_EQ(cropRegion({0, 0, 310, 232.5}, {310, 232.5}), (prismel::Rect{0, 0, 1, 1}));
    EXPECT_EQ(cropRegion({75, 100, 150, 200}, {300, 400}), (prismel::Rect{0.25, 0.25, 0.5, 0.5}));
    // A landscape photo's square by its width, unclamped, reaches past the bottom.
    const prismel::Rect tall = cropRegion({0, 0, 310, 310}, {310, 232.5});
    EXPECT_EQ(tall.height, 1.0);
    EXPECT_EQ(cropRegion({0, 0, 10, 10}, {0, 0}), (prismel::Rect{0, 0, 1, 1}));
}

TEST(CropGeometry, TheMaskDimsOnlyOutsideTheSquare) {
    CropMaskPath mask;
    mask.rects = {{0, 0, 40, 30}, {10, 5, 20, 20}};
    const Bitmap drawn = mask.render(40, 30).toRGBA();
    EXPECT_EQ(pixelAt(drawn, 2, 2)[3], 255);
    EXPECT_EQ(pixelAt(drawn, 35, 28)[3], 255);
    EXPECT_EQ(pixelAt(drawn, 20, 15)[3], 0);
    EXPECT_EQ(pixelAt(drawn, 11, 24)[3], 0);
}

class EditorCrop : public EditorTest {
protected:
    void confirm(ViewController& editor) {
        editor.editTools().editSave();
        editor.HUD.waitUntilHidden();
        loop_.runPending();
    }
    static PanGesture pan(int tag, Point location, Point translation,
                          GestureState state = GestureState::Changed) {
        PanGesture g;
        g.state = state;
        g.location = location;
        g.translation = translation;
        g.viewTag = tag;
        return g;
    }
};

TEST_F(EditorCrop, OpeningLaysTheBoxOverThePhotoAndConfirmingUntouchedKeepsItWhole) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    CropTool& crop = editor.cropTool();
    // A 620 x 310 photo has a 310 x 155 preview tier on the small phone.
    const Image photo = test::gradientPhoto(620, 310);
    openPhoto(photo);
    tools.editOpen(tools.editButtonCrop);
    EXPECT_FALSE(crop.cropBottomView.hidden);
    EXPECT_TRUE(editor.originalButton.hidden);
    EXPECT_TRUE(tools.editSlider.hidden);
    EXPECT_EQ(tools.editLabelPercent.text, "Crop");
    EXPECT_EQ(crop.cropBottomView.frame, (Rect{0, 78.5, 310, 155}));
    EXPECT_EQ(crop.cropGrid.frame, (Rect{0, 0, 310, 155}));
    EXPECT_EQ(crop.cropBackground.frame, crop.cropGrid.frame);
    ASSERT_EQ(crop.mask.rects.size(), 2u);
    EXPECT_TRUE(crop.mask.evenOdd);
    EXPECT_EQ(crop.cropHandles[3].frame, (Rect{288, 133, 22, 22}));

    confirm(editor);
    EXPECT_TRUE(crop.cropBottomView.hidden);
    EXPECT_FALSE(editor.originalButton.hidden);
    ASSERT_EQ(editor.frameImageResize().bitmap().width(), 620);
    ASSERT_EQ(editor.frameImageResize().bitmap().height(), 310);
    EXPECT_LE(test::maxChannelDifference(editor.frameImageResize().bitmap(), photo.bitmap()), 1);
}

// The landscape square by its width would be taller than the photo: it is held to the photo's
// height, and the crop is the photo's left square.
TEST_F(EditorCrop, LandscapeSquareIsClampedAndCropsTheLeftSquare) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    CropTool& crop = editor.cropTool();
    const Bitmap photo = test::asymmetricBitmap(620, 310);
    openPhoto(Image(photo));
    tools.editOpen(tools.editButtonCrop);
    crop.panCircleView(pan(3, {310, 155}, {0, 0}, GestureState::Began));
    EXPECT_EQ(crop.cropGrid.frame, (Rect{0, 0, 155, 155}));
    EXPECT_EQ(crop.mask.rects[1].width, 155);
    confirm(editor);
    const Bitmap out = editor.frameImageResize().bitmap();
    ASSERT_EQ(out.width(), 310);
    ASSERT_EQ(out.height(), 310);
    EXPECT_TRUE(test::pixelsNear(
        out, 310, 310, [&](int x, int y) { return pixelAt(photo, x, y); }, 1));
    // The tiers follow the cropped photo.
    EXPECT_EQ(editor.sizeOriginal(), (Size{310, 310}));
}

TEST_F(EditorCrop, ACornerDragThenAMoveCropsThatSquare) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    CropTool& crop = editor.cropTool();
    const Bitmap photo = test::asymmetricBitmap(300, 400);
    openPhoto(Image(photo));
    tools.editOpen(tools.editButtonCrop);
    // Portrait on the small phone: a box of 234 x 312.
    EXPECT_EQ(crop.cropBottomView.frame, (Rect{38, 0, 234, 312}));
    crop.panCircleView(pan(3, {117, 117}, {-117, -195}));
    EXPECT_EQ(crop.cropGrid.frame, (Rect{0, 0, 117, 117}));

    crop.panGridView(pan(-1, {50, 50}, {0, 0}, GestureState::Began));
    crop.panGridView(pan(-1, {100, 100}, {50, 40}));
    EXPECT_EQ(crop.cropGrid.frame, (Rect{50, 40, 117, 117}));
    crop.panGridView(pan(-1, {400, 400}, {500, 500}, GestureState::Ended));
    EXPECT_EQ(crop.cropGrid.frame, (Rect{117, 195, 117, 117}));  // stopped at the corner

    // A move that begins outside the box moves nothing.
    crop.panGridView(pan(-1, {-5, 10}, {0, 0}, GestureState::Began));
    crop.panGridView(pan(-1, {-50, 10}, {-60, 0}));
    EXPECT_EQ(crop.cropGrid.frame, (Rect{117, 195, 117, 117}));

    confirm(editor);
    const Bitmap out = editor.frameImageResize().bitmap();
    ASSERT_EQ(out.width(), 150);
    ASSERT_EQ(out.height(), 150);
    EXPECT_TRUE(test::pixelsNear(
        out, 150, 150, [&](int x, int y) { return pixelAt(photo, x + 150, y + 250); }, 1));
}

TEST_F(EditorCrop, CancelHidesTheBoxAndKeepsThePhoto) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    CropTool& crop = editor.cropTool();
    openPhoto(test::gradientPhoto(200, 150));
    tools.editOpen(tools.editButtonCrop);
    crop.panCircleView(pan(0, {100, 100}, {100, 100}));
    tools.editClose();
    EXPECT_TRUE(crop.cropBottomView.hidden);
    EXPECT_FALSE(editor.originalButton.hidden);
    EXPECT_EQ(editor.frameImageResize().bitmap().width(), 200);
    // Every opening starts from the whole photo again.
    tools.editOpen(tools.editButtonCrop);
    EXPECT_EQ(crop.cropGrid.frame, (Rect{0, 0, 310, 232}));  // the 310 x 232 preview tier
}

// Each piece tells its own observers of its own changes, and the screen's follow: the crop box
// (a GTK view) follows the crop's signal, the tool panel follows the panel's, and a drag of the
// square is no news for the panel. Every change is seen with the models already written.
TEST_F(EditorCrop, TheCropAndThePanelTellOfTheirOwnChanges) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    CropTool& crop = editor.cropTool();
    openPhoto(test::gradientPhoto(200, 150));
    struct Heard {
        int crop = 0, tools = 0, screen = 0;
    } heard;
    std::vector<std::string> order;
    std::vector<Rect> squaresSeen;
    crop.changed.addObserver([&] {
        ++heard.crop;
        order.push_back("crop");
        squaresSeen.push_back(crop.cropGrid.frame);
    });
    tools.changed.addObserver([&] {
        ++heard.tools;
        order.push_back("tools");
    });
    editor.changes.addObserver([&] {
        ++heard.screen;
        order.push_back("screen");
    });

    tools.editOpen(tools.editButtonCrop);
    EXPECT_GE(heard.crop, 1);
    EXPECT_GE(heard.tools, 1);
    // The panel's observers hear before the screen's, which hear last.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], "tools");
    EXPECT_EQ(order.back(), "screen");

    heard = {};
    order.clear();
    squaresSeen.clear();
    crop.panCircleView(pan(3, {150, 100}, {-20, -20}));
    EXPECT_EQ(heard.crop, 1);
    EXPECT_EQ(heard.tools, 0);
    EXPECT_EQ(heard.screen, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"crop", "screen"}));
    ASSERT_EQ(squaresSeen.size(), 1u);
    EXPECT_EQ(squaresSeen[0], crop.cropGrid.frame);
    EXPECT_NE(crop.cropGrid.frame, (Rect{0, 0, 310, 232}));

    // A bake's end closes the box: its view hears it from the crop.
    heard = {};
    confirm(editor);
    EXPECT_GE(heard.crop, 1);
    EXPECT_GE(heard.tools, 1);
    EXPECT_FALSE(crop.isOpen());
    EXPECT_FALSE(tools.isOpen());
}

}  // namespace
}  // namespace ardeno
