// The overlay tools: the list and its images, the light-leak choice sheet, the overlay preview
// (blend, then the film), the overlay's turns, and the bakes of leaks, dust and frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EditorTestSupport.h"
#include "app/EditToolPanel.h"
#include "app/ViewController.h"
#include "platform/ImageCodec.h"
#include "platform/Resources.h"

namespace ardeno {
namespace {

using test::EditorTest;
using test::makeBitmap;
using test::pixelAt;
using test::RGBA;

// Loads the expected picture straight from the app's resources, so a test can compare the editor's
// overlay with the file itself. The checks are EXPECT because ASSERT needs a function returning
// void. After a failed lookup or decode it returns an empty Bitmap, and the failure already
// recorded names the resource.
Bitmap bundleImage(const ResourceName& name) {
    auto path = resourcePath(name.name, name.type);
    EXPECT_TRUE(path.ok()) << name.name;
    if (!path) return {};
    auto image = decodeImageFile(*path);
    EXPECT_TRUE(image.ok()) << name.name;
    return image ? image->bitmap() : Bitmap();
}

// Clamps before scaling, so results slightly outside 0 to 1 can't leave the byte range. Halves
// round away from zero: 0.5 gives 127.5 and so 128.
int byteOf(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Screen of an opaque base with a uniform overlay colour drawn at opacity a (premultiplied).
RGBA screened(RGBA base, RGBA overlay, double a) {
    // The loop fills the three colour channels and alpha is set to 255 afterwards, as the base is
    // opaque. With base 100 and overlay 200, opacity 1 gives 1 - 0.216 * 0.608 = 0.869, which is
    // byte 222; opacity 0.3 gives 136.
    RGBA out{};
    for (int k = 0; k < 3; ++k) out[k] = byteOf(1 - (1 - overlay[k] / 255.0 * a) * (1 - base[k] / 255.0));
    out[3] = 255;
    return out;
}

// The exposure correction of -0.1 stops as a plain gain on the stored values: 2^-0.1 is about
// 0.933, so 200 becomes 187. Alpha passes through.
RGBA exposed(RGBA c) {
    const double k = std::pow(2.0, -0.1);
    return {byteOf(c[0] / 255.0 * k), byteOf(c[1] / 255.0 * k), byteOf(c[2] / 255.0 * k), c[3]};
}

class Overlays : public EditorTest {
protected:
    void bake(ViewController& editor) {
        editor.editTools().editSave();
        editor.HUD.waitUntilHidden();
        loop_.runPending();
    }
};

TEST_F(Overlays, EachToolListsItsImagesAndRowsLoadTheirNumber) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(64, 48));

    tools.editOpen(tools.editButtonLeak2);
    EXPECT_EQ(tools.leakTable.tag, 26);
    EXPECT_EQ(editor.numberOfRowsInSection(tools.leakTable), 20);
    EXPECT_EQ(tools.leakTable.frame.y, 28);
    EXPECT_EQ(tools.leakTable.selectedRow, 0);
    EXPECT_EQ(tools.leakCellForRow(4), (ResourceName{"FR090-05", "jpg"}));
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap().toRGBA(),
                                         bundleImage({"FRAME-01", "png"}).toRGBA()),
              0);
    editor.didSelectRowAtIndexPath(tools.leakTable, 4);
    EXPECT_EQ(tools.leakNumber(), 4);
    EXPECT_EQ(tools.editSlider.value, 10);
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap().toRGBA(),
                                         bundleImage({"FRAME-05", "png"}).toRGBA()),
              0);

    tools.editOpen(tools.editButtonDustScratch);
    EXPECT_EQ(tools.leakTable.tag, 22);
    EXPECT_EQ(tools.leakTable.frame.y, 0);
    EXPECT_EQ(editor.numberOfRowsInSection(tools.leakTable), 50);
    EXPECT_EQ(tools.leakNumber(), 0);
    EXPECT_EQ(tools.leakCellForRow(0), (ResourceName{"DT09-01", "jpg"}));
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap(), bundleImage({"DUST-01", "jpg"})), 0);

    // The light leaks ask for a set first.
    tools.editOpen(tools.editButtonLeak);
    ASSERT_TRUE(editor.presentedAlert.has_value());
    EXPECT_EQ(editor.presentedAlert->tag, 20);
    EXPECT_TRUE(editor.presentedAlert->press("Light Leaks 2"));
    EXPECT_EQ(tools.editTool(), 23);
    EXPECT_EQ(tools.editLabelName.text, "Light Leaks 2");
    EXPECT_FALSE(tools.leakTable.hidden);
    EXPECT_TRUE(tools.editLabelPercent.hidden);
    EXPECT_FALSE(tools.leakFlipV.hidden);
    EXPECT_EQ(tools.editView.frame.y, 322);
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap(), bundleImage({"LEAK2-01", "jpg"})), 0);
    editor.didSelectRowAtIndexPath(tools.leakTable, 11);
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap(), bundleImage({"LEAK2-12", "jpg"})), 0);
    EXPECT_EQ(tools.leakCellForRow(11), (ResourceName{"LEKT2-12", "jpg"}));
}

// After a grain bake the overlay is the grain texture stretched to the photo; the next overlay
// tool shows its own image as stored, not stretched to the photo as well.
TEST_F(Overlays, AGrainBakeLeavesTheStretchedGrainAndTheNextToolItsOwnImage) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(64, 48));
    tools.editOpen(tools.editButtonGrain);
    bake(editor);
    EXPECT_EQ(tools.leakImage().bitmap().width(), 64);
    EXPECT_EQ(tools.leakImage().bitmap().height(), 48);

    tools.editOpen(tools.editButtonGrain);
    bake(editor);
    tools.editOpen(tools.editButtonDustScratch);
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap(), bundleImage({"DUST-01", "jpg"})), 0);
}

TEST_F(Overlays, CancellingTheSheetChangesNothing) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(64, 48));
    tools.editOpen(tools.editButtonExposure);
    tools.editClose();
    const Bitmap shown = presentedFrame();
    const int slides = tools.editView.slides;

    tools.editOpen(tools.editButtonLeak);
    ASSERT_TRUE(editor.presentedAlert.has_value());
    std::vector<std::string> titles;
    for (const auto& action : editor.presentedAlert->actions) titles.push_back(action.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Light Leaks 1", "Light Leaks 2", "Cancel"}));
    EXPECT_EQ(tools.editView.slides, slides);  // the panel waits for the choice
    EXPECT_TRUE(editor.presentedAlert->press("Cancel"));
    EXPECT_EQ(tools.editTool(), 11);
    EXPECT_TRUE(tools.leakTable.hidden);
    EXPECT_EQ(tools.editView.slides, slides);
    EXPECT_EQ(tools.editView.frame.y, 481);
    EXPECT_EQ(test::maxChannelDifference(presentedFrame(), shown), 0);

    EXPECT_TRUE(editor.presentedAlert->press("Light Leaks 1"));
    EXPECT_EQ(tools.editTool(), 20);
    EXPECT_EQ(tools.leakTable.tag, 20);
    EXPECT_EQ(editor.numberOfRowsInSection(tools.leakTable), 50);
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap(), bundleImage({"LEAK-01", "jpg"})), 0);
}

// The preview is film(exposure -0.1(screen(preview tier, overlay))); the overlay is the texture
// itself at 10 and its opacity copy below.
TEST_F(Overlays, PreviewBlendsTheOverlayAtTheSlidersOpacity) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    // 155 x 156 gives a 310 x 312 preview tier: one tier pixel per view pixel.
    openPhoto(Image(makeBitmap(155, 156, [](int x, int y) { return RGBA{x, 100 + y / 2, 200 - x, 255}; })));
    tools.editOpen(tools.editButtonDustScratch);
    const RGBA colour{200, 30, 90, 255};
    tools.setLeakImage(Image(makeBitmap(40, 30, [&](int, int) { return colour; })));

    for (const auto& [value, opacity] : {std::pair{10.0, 1.0}, std::pair{3.2, 0.3}}) {
        SCOPED_TRACE(value);
        tools.editSliderValueChanged(value);
        tools.editSliderAction();
        const Bitmap tier = editor.frameImagePreview().bitmap();
        EXPECT_TRUE(test::pixelsNear(
            presentedFrame(), tier.width(), tier.height(),
            [&](int x, int y) { return exposed(screened(pixelAt(tier, x, y), colour, opacity)); }, 3));
    }
    const Image copy = tools.leakImageByApplyingAlpha();
    EXPECT_EQ(copy.bitmap().width(), 40);
    EXPECT_NEAR(pixelAt(copy.bitmap().toRGBA(), 5, 5)[3], 0.3 * 255, 1);
}

TEST_F(Overlays, DustBakesScreenedAtTenAsStoredAndBelowAtReducedOpacity) {
    for (const auto& [value, opacity] : {std::pair{10.0, 1.0}, std::pair{4.0, 0.4}}) {
        SCOPED_TRACE(value);
        ViewController& editor = startEditor();
        EditToolPanel& tools = editor.editTools();
        const Image photo = test::gradientPhoto(90, 60);
        openPhoto(photo);
        tools.editOpen(tools.editButtonDustScratch);
        const RGBA colour{60, 220, 120, 255};
        tools.setLeakImage(Image(makeBitmap(16, 16, [&](int, int) { return colour; })));
        tools.editSliderValueChanged(value);
        bake(editor);
        EXPECT_TRUE(tools.leakRotate90.hidden);
        EXPECT_TRUE(test::pixelsNear(
            editor.frameImageResize().bitmap(), photo.bitmap().width(), photo.bitmap().height(),
            [&](int x, int y) { return screened(pixelAt(photo.bitmap(), x, y), colour, opacity); }, 2));
    }
}

// Frames lay over the photo through the alpha blend at its default mix of 0.5: the opaque border
// meets the photo half way; the transparent middle leaves it as it was.
TEST_F(Overlays, FramesBakeThroughTheAlphaBlendAtHalfMix) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    const Image photo = test::gradientPhoto(100, 100);
    openPhoto(photo);
    tools.editOpen(tools.editButtonLeak2);
    EXPECT_EQ(tools.editSlider.value, 10);
    const RGBA border{250, 240, 10, 255};
    tools.setLeakImage(Image(makeBitmap(20, 20, [&](int x, int y) {
        const bool edge = x < 5 || y < 5 || x >= 15 || y >= 15;
        return edge ? border : RGBA{0, 0, 255, 0};
    })));
    bake(editor);
    const Bitmap out = editor.frameImageResize().bitmap();
    for (const auto& [x, y] : {std::pair{3, 3}, {10, 50}, {95, 90}, {50, 96}}) {
        const RGBA b = pixelAt(photo.bitmap(), x, y), got = pixelAt(out, x, y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], (b[k] + border[k]) / 2.0, 2) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{50, 50}, {35, 60}, {64, 40}}) {
        const RGBA b = pixelAt(photo.bitmap(), x, y), got = pixelAt(out, x, y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], b[k], 1) << x << "," << y;
    }
}

// The frames' preview goes through the same alpha blend as their bake, then the exposure correction.
TEST_F(Overlays, FramesPreviewThroughTheAlphaBlend) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    // 155 x 156 gives a 310 x 312 preview tier: one tier pixel per view pixel.
    openPhoto(Image(makeBitmap(155, 156, [](int x, int y) { return RGBA{x, 100 + y / 2, 200 - x, 255}; })));
    tools.editOpen(tools.editButtonLeak2);
    const RGBA border{250, 240, 10, 255};
    tools.setLeakImage(Image(makeBitmap(20, 20, [&](int x, int y) {
        const bool edge = x < 5 || y < 5 || x >= 15 || y >= 15;
        return edge ? border : RGBA{0, 0, 255, 0};
    })));
    tools.leakPreview();
    const Bitmap tier = editor.frameImagePreview().bitmap();
    const Bitmap shown = presentedFrame();
    ASSERT_EQ(shown.width(), tier.width());
    for (const auto& [x, y] : {std::pair{10, 10}, {300, 150}, {150, 305}}) {  // the border: half way
        const RGBA b = pixelAt(tier, x, y);
        const RGBA mixed{(b[0] + border[0]) / 2, (b[1] + border[1]) / 2, (b[2] + border[2]) / 2, 255};
        const RGBA want = exposed(mixed), got = pixelAt(shown, x, y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 3) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{155, 156}, {120, 180}}) {  // the clear middle: the photo
        const RGBA want = exposed(pixelAt(tier, x, y)), got = pixelAt(shown, x, y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 3) << x << "," << y;
    }
}

TEST_F(Overlays, TurnsAndMirrorsAccumulateAndFourQuarterTurnsGiveTheStartBack) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(64, 48));
    tools.editOpen(tools.editButtonDustScratch);
    const Bitmap start = test::asymmetricBitmap(16, 12);
    tools.setLeakImage(Image(start));

    tools.leakRotateAction();
    const Bitmap once = tools.leakImage().bitmap().toRGBA();
    ASSERT_EQ(once.width(), 12);
    ASSERT_EQ(once.height(), 16);
    EXPECT_EQ(pixelAt(once, 0, 0), pixelAt(start, 0, 11));  // bottom-left comes to the top-left
    EXPECT_EQ(pixelAt(once, 11, 0), pixelAt(start, 0, 0));  // top-left goes to the top-right
    for (int turn = 0; turn < 3; ++turn) tools.leakRotateAction();
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap().toRGBA(), start), 0);

    tools.leakFlipHAction();
    EXPECT_EQ(pixelAt(tools.leakImage().bitmap().toRGBA(), 0, 0), pixelAt(start, 15, 0));
    tools.leakFlipHAction();
    tools.leakFlipVAction();
    EXPECT_EQ(pixelAt(tools.leakImage().bitmap().toRGBA(), 0, 0), pixelAt(start, 0, 11));
    tools.leakFlipVAction();
    EXPECT_EQ(test::maxChannelDifference(tools.leakImage().bitmap().toRGBA(), start), 0);
}

// The texture read as the GPU reads it with linear filtering at unit coordinates (u, v): the four
// nearest texel centres mixed, edges clamped.
RGBA sampledAt(const Bitmap& texture, double u, double v) {
    const double fx = u * texture.width() - 0.5, fy = v * texture.height() - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](int x, int y) {
        return pixelAt(texture, std::clamp(x, 0, texture.width() - 1),
                       std::clamp(y, 0, texture.height() - 1));
    };
    RGBA out{};
    for (int k = 0; k < 4; ++k)
        out[k] =
            static_cast<int>(std::lround((at(x0, y0)[k] * (1 - tx) + at(x0 + 1, y0)[k] * tx) * (1 - ty) +
                                         (at(x0, y0 + 1)[k] * (1 - tx) + at(x0 + 1, y0 + 1)[k] * tx) * ty));
    return out;
}

// A turned bundle leak is still stretched over the whole photo: every pixel of the bake is the
// photo screened with the turned leak at that place, read over the photo's full width and height.
TEST_F(Overlays, ATurnedLeakStillCoversThePhoto) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    const Image photo = test::gradientPhoto(80, 60);
    openPhoto(photo);
    tools.editOpen(tools.editButtonLeak);
    editor.presentedAlert->press("Light Leaks 1");
    const Bitmap leak = tools.leakImage().bitmap().toRGBA();
    ASSERT_FALSE(leak.empty());
    tools.leakRotateAction();
    const Bitmap turned = tools.leakImage().bitmap().toRGBA();
    ASSERT_EQ(turned.width(), leak.height());
    ASSERT_EQ(turned.height(), leak.width());
    bake(editor);
    const Bitmap out = editor.frameImageResize().bitmap();
    auto coveredBy = [&](const Bitmap& overlay) {
        return [&](int x, int y) {
            return screened(pixelAt(photo.bitmap(), x, y), sampledAt(overlay, (x + 0.5) / 80, (y + 0.5) / 60),
                            1.0);
        };
    };
    EXPECT_TRUE(test::pixelsNear(out, 80, 60, coveredBy(turned), 3));
    // The turn shows: the leak as it was would give another picture.
    EXPECT_FALSE(test::pixelsNear(out, 80, 60, coveredBy(leak), 12));
}

// A turned overlay is stretched over the whole photo, whatever its own shape: its quarters land on
// the photo's quarters, turned.
TEST_F(Overlays, ATurnedLeakIsStretchedOverThePhoto) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    const Image photo = test::gradientPhoto(80, 60);
    openPhoto(photo);
    tools.editOpen(tools.editButtonDustScratch);
    // A tall overlay in four coloured quarters; turned clockwise, its bottom-left quarter comes to
    // the top-left.
    const RGBA topLeft{200, 0, 0, 255}, topRight{0, 200, 0, 255}, bottomLeft{0, 0, 200, 255},
        bottomRight{200, 200, 0, 255};
    tools.setLeakImage(Image(makeBitmap(30, 40, [&](int x, int y) {
        return y < 20 ? (x < 15 ? topLeft : topRight) : (x < 15 ? bottomLeft : bottomRight);
    })));
    tools.leakRotateAction();
    bake(editor);
    const Bitmap out = editor.frameImageResize().bitmap();
    ASSERT_EQ(out.width(), 80);
    ASSERT_EQ(out.height(), 60);
    const struct {
        int x, y;
        RGBA overlay;
    } quarters[] = {{10, 8, bottomLeft}, {70, 8, topLeft}, {10, 52, bottomRight}, {70, 52, topRight}};
    for (const auto& q : quarters) {
        const RGBA want = screened(pixelAt(photo.bitmap(), q.x, q.y), q.overlay, 1.0),
                   got = pixelAt(out, q.x, q.y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2) << q.x << "," << q.y;
    }
}

TEST_F(Overlays, BlendRatiosAndStretchedRedraw) {
    ViewController& editor = startEditor();
    const RGBA colour{100, 200, 50, 255};
    editor.editTools().setLeakImage(Image(makeBitmap(10, 8, [&](int, int) { return colour; })));
    for (const auto& [image, opacity] :
         {std::pair{editor.blend28ratio(), 0.28}, {editor.blend77ratio(), 0.55}}) {
        SCOPED_TRACE(opacity);
        ASSERT_EQ(image.bitmap().width(), 10);
        const RGBA c = pixelAt(image.bitmap().toRGBA(), 3, 3);
        EXPECT_NEAR(c[3], opacity * 255, 1);
        EXPECT_NEAR(c[1], 200, 3);  // straight colour is kept
    }
    const Image stretched = ViewController::withImage(Image(test::asymmetricBitmap(8, 6)), {33, 17});
    EXPECT_EQ(stretched.bitmap().width(), 33);
    EXPECT_EQ(stretched.bitmap().height(), 17);
    EXPECT_EQ(stretched.scale(), 1.0);
}

}  // namespace
}  // namespace ardeno
