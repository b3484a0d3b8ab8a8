// The edit tools driven as a person would: open a tool, move its slider, release it, confirm or
// cancel. Previews and bakes are checked against the filters' formulas computed on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "AdjustmentFormulas.h"
#include "EditorTestSupport.h"
#include "app/EditToolPanel.h"
#include "app/EditTools.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"

namespace ardeno {
namespace {

using test::EditorTest;
using test::makeBitmap;
using test::pixelAt;
using test::RGBA;

using Unit = test::formula::Colour;
using test::formula::toBytes;
using test::formula::toUnit;
namespace formula = test::formula;

// A tool's formula at pixel (x, y) of an image (neighbours and position matter to some).
using Formula = std::function<Unit(const Bitmap& image, int x, int y)>;

// Coordinates outside the image are clamped to it, so a neighbour past the edge repeats the edge
// pixel: at(image, -1, 5) reads column 0 of row 5. Sharpening needs this at the borders.
Unit at(const Bitmap& image, int x, int y) {
    return toUnit(pixelAt(image, std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1)));
}

// Adapts a formula that needs the colour alone to the Formula signature. `f` is captured by value
// because the returned function is stored in the test table and runs long after this call has
// ended.
Formula perPixel(std::function<Unit(Unit)> f) {
    return [f](const Bitmap& image, int x, int y) { return f(at(image, x, y)); };
}

Formula exposure(double e) {
    return perPixel([e](Unit c) { return formula::exposure(c, e); });
}

Formula brightness(double b) {
    return perPixel([b](Unit c) { return formula::brightness(c, b); });
}

// `k` is a factor with 1 as neutral, not the slider's value: the table pairs slider 0.4 with
// contrast(1.4). Saturation works the same way, slider -0.6 giving 0.4.
Formula contrast(double k) {
    return perPixel([k](Unit c) { return formula::contrast(c, k); });
}

Formula saturation(double s) {
    return perPixel([s](Unit c) { return formula::saturation(c, s); });
}

// Needs the position as well as the colour. The half pixel puts u and v at pixel centres: in a
// photo 155 wide, x = 77 gives 77.5 / 155 = 0.5, the exact middle. The shade runs towards opaque
// black between `start` and `end`.
Formula vignette(double start, double end) {
    return [=](const Bitmap& image, int x, int y) {
        const double u = (x + 0.5) / image.width(), v = (y + 0.5) / image.height();
        return formula::vignette(at(image, x, y), u, v, 0.5, 0.5, Unit{0, 0, 0, 1}, start, end);
    };
}

// A centre pixel weighed against its four direct neighbours. The weights 1 + 4s and four times -s
// add up to 1, so flat areas keep their colour; with s = 0.4 they are 2.6 and -0.4.
Formula sharpen(double s) {
    return [s](const Bitmap& image, int x, int y) {
        const Unit c = at(image, x, y), l = at(image, x - 1, y), r = at(image, x + 1, y),
                   t = at(image, x, y + 1), b = at(image, x, y - 1);
        // The member pointer lets one expression serve red, green and blue. Alpha is not sharpened
        // but copied from a neighbour, which makes no difference in an opaque photo.
        auto channel = [&](double Unit::*k) { return c.*k * (1 + 4 * s) - s * (l.*k + r.*k + t.*k + b.*k); };
        return Unit{channel(&Unit::r), channel(&Unit::g), channel(&Unit::b), b.a};
    };
}

Formula whiteBalance(double temperature) {
    return perPixel([temperature](Unit c) { return formula::whiteBalance(c, temperature, 0); });
}

// The neutral pair is (0, 1), not (0, 0). The Shadows slider is passed on as it is, while
// Highlights counts down from 1: slider 0.6 becomes 0.4.
Formula highlightShadow(double shadows, double highlights) {
    return perPixel([=](Unit c) { return formula::highlightShadow(c, shadows, highlights); });
}

// The expected result for a tool confirmed without moving its slider: the bake must leave the
// photo alone.
Formula identity() {
    return perPixel([](Unit c) { return c; });
}

// The whole image through a formula, rounded to bytes as a framebuffer stores it.
Bitmap applyFormula(const Bitmap& image, const Formula& f) {
    // Each call rounds to bytes, so nesting two calls also rounds between the stages, as two
    // filters drawn one after the other into byte images would.
    return makeBitmap(image.width(), image.height(), [&](int x, int y) { return toBytes(f(image, x, y)); });
}

// A textured opaque photo: neighbours differ, so sharpening shows, and colours span the range.
// 155 x 156 makes a preview tier of exactly 310 x 312 on the small phone, the size of its view.
Image texturedPhoto() {
    // Red spans 0 to 255, green 40 to 209 and blue 30 to 229. The modulo makes red jump by 37 from
    // one column to the next, wrapping at 256, so the neighbour terms of a filter are really
    // exercised.
    return Image(makeBitmap(155, 156, [](int x, int y) {
        return RGBA{(x * 37 + y * 11) % 256, 40 + (x * y) % 170, 30 + (y * 53 + x * 3) % 200, 255};
    }));
}

using ButtonOf = Button EditToolPanel::*;

// One row of the table below. The button is a pointer to member because the rows are built before
// any editor exists; each test binds it to its own panel with `tools.*c.button`.
struct ToolCase {
    const char* name;
    ButtonOf button;
    bool moved;  // the slider moved to `value`, or confirmed as opened
    double value;
    Formula formula;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as ToolCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// EditorTest supplies the editor and its loop, WithParamInterface the row that GetParam() returns.
class EditTools : public EditorTest, public ::testing::WithParamInterface<ToolCase> {};

// Each slider tool: released, the preview shows film(exposure -0.1(tool(preview tier))); confirmed,
// the working image is tool(working image).
TEST_P(EditTools, PreviewAndBakeFollowTheToolsFormula) {
    const ToolCase& c = GetParam();
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    const Image photo = texturedPhoto();
    openPhoto(photo);
    // The comparison below goes pixel by pixel against the presented frame, so it only makes sense
    // if the tier has exactly this size. A wrong size stops the test here instead of showing up as
    // a colour difference.
    ASSERT_EQ(editor.frameImagePreview().bitmap().width(), 310);
    ASSERT_EQ(editor.frameImagePreview().bitmap().height(), 312);

    tools.editOpen(tools.*c.button);
    // Rows that are confirmed as opened skip the preview check and go straight to the bake.
    if (c.moved) {
        tools.editSliderValueChanged(c.value);
        // A drag and its release are two calls: the first sets the value, the second lets go of
        // the slider. The frame is read after both.
        tools.editSliderAction();
        const Bitmap tier = editor.frameImagePreview().bitmap();
        // The order matters: the tool works on the tier first, and the film chain's exposure
        // correction of -0.1 comes on top, even with no film chosen.
        const Bitmap expected = applyFormula(applyFormula(tier, c.formula), exposure(-0.1));
        EXPECT_TRUE(test::pixelsNear(
            presentedFrame(), expected.width(), expected.height(),
            [&](int x, int y) { return pixelAt(expected, x, y); }, 3));
    }
    tools.editSave();
    // The bake is read only after the HUD has gone and the work queued on the loop has run. Keep
    // both steps, in this order, between editSave and any check of the baked image.
    editor.HUD.waitUntilHidden();
    loop_.runPending();
    EXPECT_FALSE(editor.isEditing());
    // There is no exposure(-0.1) here, unlike in the preview: the correction belongs to showing
    // the photo and must not be baked into the working image, or it would add up with every edit.
    const Bitmap expected = applyFormula(photo.bitmap(), c.formula);
    const Bitmap baked = editor.frameImageResize().bitmap();
    ASSERT_EQ(baked.width(), 155);
    EXPECT_TRUE(test::pixelsNear(
        baked, 155, expected.height(), [&](int x, int y) { return pixelAt(expected, x, y); }, 2));
    // The tiers follow the baked image and the panel has gone down.
    EXPECT_EQ(tools.editView.frame.y, 481);
    // Going down takes 0.2 seconds; coming up takes 0.3, as the opening test checks.
    EXPECT_EQ(tools.editView.slideSeconds, 0.2);
}

// Each row becomes a test of its own, named by the lambda at the end, so row names must be unique
// and hold only letters and digits. The formulas carry the filter's values, not the slider's. The
// vignette shows the mapping well: slider 0 gives 0.65 / 1.15 and slider 0.5 gives 0.5 / 1.0, so
// both ends move in by 0.15 and stay 0.5 apart.
INSTANTIATE_TEST_SUITE_P(
    EveryTool, EditTools,
    ::testing::Values(
        ToolCase{"Exposure", &EditToolPanel::editButtonExposure, true, 0.3, exposure(0.3)},
        ToolCase{"Brightness", &EditToolPanel::editButtonBrightness, true, -0.2, brightness(-0.2)},
        ToolCase{"Contrast", &EditToolPanel::editButtonContrast, true, 0.4, contrast(1.4)},
        ToolCase{"Saturation", &EditToolPanel::editButtonSaturation, true, -0.6, saturation(0.4)},
        ToolCase{"Vignette", &EditToolPanel::editButtonVignette, true, 0.5, vignette(0.5, 1.0)},
        ToolCase{"Sharpen", &EditToolPanel::editButtonSharpen, true, 0.4, sharpen(0.4)},
        // 99.6 snaps to 100 while dragging: label 10000K, filter 1000 K.
        ToolCase{"Temperature", &EditToolPanel::editButtonTemperature, true, 99.6, whiteBalance(1000)},
        ToolCase{"Highlights", &EditToolPanel::editButtonHighlights, true, 0.6, highlightShadow(0, 0.4)},
        ToolCase{"Shadows", &EditToolPanel::editButtonShadows, true, 0.5, highlightShadow(0.5, 1)},
        // Confirmed as opened: neutral, except the vignette, which starts at 0.65 / 1.15.
        ToolCase{"ExposureUnmoved", &EditToolPanel::editButtonExposure, false, 0, identity()},
        ToolCase{"ContrastUnmoved", &EditToolPanel::editButtonContrast, false, 0, identity()},
        ToolCase{"SaturationUnmoved", &EditToolPanel::editButtonSaturation, false, 0, identity()},
        ToolCase{"SharpenUnmoved", &EditToolPanel::editButtonSharpen, false, 0, identity()},
        ToolCase{"TemperatureUnmoved", &EditToolPanel::editButtonTemperature, false, 0, identity()},
        ToolCase{"HighlightsUnmoved", &EditToolPanel::editButtonHighlights, false, 0, identity()},
        ToolCase{"ShadowsUnmoved", &EditToolPanel::editButtonShadows, false, 0, identity()},
        ToolCase{"VignetteUnmoved", &EditToolPanel::editButtonVignette, false, 0, vignette(0.65, 1.15)}),
    [](const auto& info) { return std::string(info.param.name); });

// A separate suite for the tests without a table row: EditTools expects a parameter, which TEST_F
// does not supply.
class EditToolsEditor : public EditorTest {};

TEST_F(EditToolsEditor, OpeningSetsUpTheSliderAndLabels) {
    struct Case {
        ButtonOf button;
        int code;
        double minimum, maximum, value;
        const char* percent;  // nullptr: the label is hidden
        const char* name;
        bool sliderHidden;
    };
    // All rows run on one editor, one after the other, so a control that a tool leaves shown or
    // hidden by mistake makes a later row fail. Rotate & Flip (21) has no slider or percentage and
    // is checked on its own after the loop.
    const Case cases[] = {
        {&EditToolPanel::editButtonExposure, 11, -0.5, 0.5, 0, "0%", "Exposure", false},
        {&EditToolPanel::editButtonBrightness, 12, -0.5, 0.5, 0, "0%", "Brightness", false},
        {&EditToolPanel::editButtonContrast, 13, -0.5, 0.5, 0, "0%", "Contrast", false},
        {&EditToolPanel::editButtonSaturation, 14, -1, 1, 0, "0%", "Saturation", false},
        {&EditToolPanel::editButtonVignette, 15, 0, 1, 0, "0%", "Vignette", false},
        {&EditToolPanel::editButtonSharpen, 16, -0.5, 0.5, 0, "0%", "Sharpen", false},
        {&EditToolPanel::editButtonTemperature, 17, 10, 100, 55, "5500K", "Temperature", false},
        {&EditToolPanel::editButtonHighlights, 18, 0, 1, 0, "0%", "Highlights", false},
        {&EditToolPanel::editButtonShadows, 19, 0, 1, 0, "0%", "Shadows", false},
        {&EditToolPanel::editButtonDustScratch, 22, 0, 10, 10, nullptr, "Dust & Scratch", false},
        {&EditToolPanel::editButtonGrain, 24, 0, 10, 7, "70%", "Grain", false},
        {&EditToolPanel::editButtonCrop, 25, 0, 1, 0, "Crop", "Crop", true},
        {&EditToolPanel::editButtonLeak2, 26, 0, 10, 10, nullptr, "Frames", true},
    };
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(64, 48));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools.editOpen(tools.*c.button);
        EXPECT_EQ(tools.editTool(), c.code);
        EXPECT_EQ(tools.editSlider.minimumValue, c.minimum);
        EXPECT_EQ(tools.editSlider.maximumValue, c.maximum);
        EXPECT_EQ(tools.editSlider.value, c.value);
        EXPECT_EQ(tools.editSlider.hidden, c.sliderHidden);
        EXPECT_EQ(tools.editLabelPercent.hidden, c.percent == nullptr);
        // A null `percent` stands for a hidden label and cannot be compared as text.
        if (c.percent) {
            EXPECT_EQ(tools.editLabelPercent.text, c.percent);
        }
        EXPECT_EQ(tools.editLabelName.text, c.name);
        EXPECT_FALSE(tools.editConfirm.hidden);
        EXPECT_FALSE(tools.editCancel.hidden);
        // Only these two tools offer a table of pictures and a button to turn them. Grain (24)
        // also lays a texture over the photo, but it has no choice to show.
        const bool overlay = c.code == 22 || c.code == 26;
        EXPECT_EQ(tools.leakTable.hidden, !overlay);
        EXPECT_EQ(tools.leakRotate90.hidden, !overlay);
        // Crop brings its own bottom bar and takes away the button for the original; every other
        // tool in the table must leave both the other way round.
        EXPECT_EQ(editor.cropTool().cropBottomView.hidden, c.code != 25);
        EXPECT_EQ(editor.originalButton.hidden, c.code == 25);
        // The panel covers the bottom menu of the 320 x 480 screen.
        EXPECT_EQ(tools.editView.frame, (Rect{0, 322, 320, 158}));
        EXPECT_EQ(tools.editView.slideSeconds, 0.3);
        tools.editClose();
        // The closed panel keeps its size and rests at y = 481, just below the 480-high screen.
        // Open, it ends exactly at the bottom edge: 322 + 158 = 480.
        EXPECT_EQ(tools.editView.frame, (Rect{0, 481, 320, 158}));
        EXPECT_EQ(tools.editTool(), c.code);  // the code outlives the panel
    }

    tools.editOpen(tools.editButtonRotateFlip);
    EXPECT_EQ(tools.editTool(), 21);
    EXPECT_TRUE(tools.editSlider.hidden);
    EXPECT_TRUE(tools.editLabelPercent.hidden);
    // Turns and flips are applied as soon as they are tapped, so there is no pending change that a
    // cancel could drop.
    EXPECT_TRUE(tools.editCancel.hidden);
    EXPECT_FALSE(tools.rotate90.hidden);
    EXPECT_FALSE(tools.rotateFlipH.hidden);
    EXPECT_FALSE(tools.rotateFlipV.hidden);
    EXPECT_EQ(tools.editLabelName.text, "Rotate & Flip");
}

// Two results are checked for each drag: the text, and the value the slider is left holding. Only
// temperature moves the slider itself, to a whole step: 77.7 becomes 78 and reads 7800K. The
// percentage tools round just the text.
TEST_F(EditToolsEditor, ValueLabelRules) {
    struct Case {
        ButtonOf button;
        double value;
        const char* label;
        double snapped;
    };
    // Grain runs from 0 to 10, so its percentage is ten times the value, against a hundred times
    // for exposure and saturation. A tiny positive grain keeps its plus sign although it rounds to
    // 0, while a tiny negative saturation shows a bare 0%.
    const Case cases[] = {
        {&EditToolPanel::editButtonExposure, 0, "0%", 0},
        {&EditToolPanel::editButtonExposure, -0.25, "-25%", -0.25},
        {&EditToolPanel::editButtonExposure, 0.25, "+25%", 0.25},
        {&EditToolPanel::editButtonSaturation, -0.004, "0%", -0.004},  // rounds to 0
        {&EditToolPanel::editButtonSaturation, 0.005, "+1%", 0.005},   // halves away from zero
        {&EditToolPanel::editButtonGrain, 7, "+70%", 7},               // opened as "70%"
        {&EditToolPanel::editButtonGrain, 0.04, "+0%", 0.04},          // sign from n before the division
        {&EditToolPanel::editButtonGrain, 0, "0%", 0},
        {&EditToolPanel::editButtonTemperature, 55.4, "5500K", 55},
        {&EditToolPanel::editButtonTemperature, 54.5, "5500K", 55},
        {&EditToolPanel::editButtonTemperature, 100, "10000K", 100},
        {&EditToolPanel::editButtonTemperature, 10.2, "1000K", 10},
        {&EditToolPanel::editButtonTemperature, 77.7, "7800K", 78},
    };
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(32, 24));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Opening the tool again before each value starts the row from the tool's opening state,
        // not from where the previous row left the slider.
        tools.editOpen(tools.*c.button);
        tools.editSliderValueChanged(c.value);
        EXPECT_EQ(tools.editLabelPercent.text, c.label);
        EXPECT_DOUBLE_EQ(tools.editSlider.value, c.snapped);
    }

    // Overlay strengths snap to whole tenths and leave the label alone.
    tools.editOpen(tools.editButtonDustScratch);
    // A marker text that no tool writes: if it is still there after two drags, the drags did not
    // touch the label.
    tools.editLabelPercent.text = "untouched";
    tools.editSliderValueChanged(3.4);
    EXPECT_EQ(tools.editSlider.value, 3);
    tools.editSliderValueChanged(6.5);
    EXPECT_EQ(tools.editSlider.value, 7);
    EXPECT_EQ(tools.editLabelPercent.text, "untouched");
}

// The filter's temperature is 11000 minus 100 times the slider rounded to a whole step. At 55 the
// label and the filter agree on 5500; above it the label rises while the filter's value falls.
TEST(EditToolMapping, TemperatureFallsAsTheLabelRises) {
    EXPECT_EQ(temperatureForSlider(55), 5500);
    EXPECT_EQ(temperatureForSlider(10), 10000);
    EXPECT_EQ(temperatureForSlider(100), 1000);
    // The two sides of a rounding step: 54.5 goes up to 55 and gives 11000 - 5500 = 5500, while
    // 54.49 goes down to 54 and gives 5600.
    EXPECT_EQ(temperatureForSlider(54.5f), 5500);
    EXPECT_EQ(temperatureForSlider(54.49f), 5600);
    // The label shows the snapped value times 100; the filter gets 11000 minus that.
    for (int step = 10; step <= 100; ++step) EXPECT_EQ(temperatureForSlider(step) + step * 100, 11000);
}

// overlay(base, grain at opacity 0.7), the grain first stretched to the working image's size.
TEST_F(EditToolsEditor, GrainPreviewsAtOnceAndBakesTheStretchedTextureAtItsOpacity) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    const Image photo = test::gradientPhoto(120, 90);
    openPhoto(photo);
    // Taken before the tool opens, so that the difference below can only come from the grain. No
    // slider is moved: opening alone must show it.
    const Bitmap plain = presentedFrame();
    tools.editOpen(tools.editButtonGrain);
    ASSERT_FALSE(tools.leakImage().empty());
    EXPECT_GT(test::maxChannelDifference(presentedFrame(), plain), 8);  // the grain preview is shown

    tools.editSave();
    editor.HUD.waitUntilHidden();
    loop_.runPending();
    // Read after the bake, when the texture has the working image's size. Pixel (x, y) of the
    // grain then lies over pixel (x, y) of the photo, which the formula below relies on.
    const Bitmap grain = tools.leakImage().bitmap();
    ASSERT_EQ(grain.width(), 120);
    ASSERT_EQ(grain.height(), 90);
    const Bitmap base = photo.bitmap();
    EXPECT_TRUE(test::pixelsNear(
        editor.frameImageResize().bitmap(), 120, 90,
        [&](int x, int y) {
            const Unit b = toUnit(pixelAt(base, x, y));
            const Unit g = toUnit(pixelAt(grain, x, y));
            const double oa = 0.7;  // premultiplied grain at opacity 0.7
            // Overlay blending with premultiplied grain over an opaque photo; dark and light photo
            // values take different branches. Grain of 0.5 is neutral in both. For a photo value
            // of 0.25, o = 0.35 and the result is 0.175 + 0.075 = 0.25; for 0.75 it is 0.7 - 0.175
            // + 0.225 = 0.75.
            auto channel = [&](double bc, double gc) {
                const double o = gc * oa;
                return 2 * bc < 1 ? 2 * o * bc + bc * (1 - oa) : oa - 2 * (1 - bc) * (oa - o) + bc * (1 - oa);
            };
            return toBytes({channel(b.r, g.r), channel(b.g, g.g), channel(b.b, g.b), 1});
        },
        3));
}

TEST_F(EditToolsEditor, RotateAndFlipApplyAtOnceAndConfirmBakesNothingMore) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    // No symmetry in the picture, so a turn the wrong way or a flip along the wrong axis cannot
    // pass for the right one.
    const Bitmap start = test::asymmetricBitmap(40, 30);
    openPhoto(Image(start));
    tools.editOpen(tools.editButtonRotateFlip);

    tools.rotate90Action();
    // Checked with no wait for the HUD, unlike after editSave: the turn has to be complete when
    // the action returns.
    EXPECT_FALSE(editor.isEditing());
    EXPECT_EQ(editor.frameImageResize().bitmap().width(), 30);
    EXPECT_EQ(editor.sizeOriginal(), (prismel::Size{30, 40}));
    EXPECT_EQ(editor.frameImagePreview().bitmap().height() > editor.frameImagePreview().bitmap().width(),
              true);
    // Clockwise: the photo's bottom-left corner comes to the top-left.
    EXPECT_EQ(pixelAt(editor.frameImageResize().bitmap(), 0, 0), pixelAt(start, 0, 29));
    // Together with the first, these make four quarter turns, a full circle. The difference must
    // be exactly 0, since a turn only moves pixels and must not resample them.
    for (int turn = 0; turn < 3; ++turn) tools.rotate90Action();
    EXPECT_EQ(test::maxChannelDifference(editor.frameImageResize().bitmap().toRGBA(), start), 0);

    tools.rotateFlipHAction();
    EXPECT_EQ(pixelAt(editor.frameImageResize().bitmap(), 0, 0), pixelAt(start, 39, 0));
    // The second flip undoes the first, so the vertical flip that follows can be compared with
    // `start` directly.
    tools.rotateFlipHAction();
    tools.rotateFlipVAction();
    EXPECT_EQ(pixelAt(editor.frameImageResize().bitmap(), 0, 0), pixelAt(start, 0, 29));
    tools.rotateFlipVAction();

    // The turns are already in the working image, so confirming may only close the panel. A second
    // bake of the last step would show as a difference from this copy.
    const Bitmap before = editor.frameImageResize().bitmap();
    tools.editSave();
    editor.HUD.waitUntilHidden();
    loop_.runPending();
    EXPECT_EQ(test::maxChannelDifference(editor.frameImageResize().bitmap().toRGBA(), before.toRGBA()), 0);
    EXPECT_TRUE(tools.rotate90.hidden);
    EXPECT_TRUE(tools.rotateFlipH.hidden);
    EXPECT_EQ(tools.editView.frame.y, 481);
    EXPECT_FALSE(editor.isEditing());
}

TEST_F(EditToolsEditor, CancelRestoresThePreviewAndKeepsTheWorkingImage) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(80, 60));
    const Bitmap plain = presentedFrame();
    const Bitmap working = editor.frameImageResize().bitmap();
    tools.editOpen(tools.editButtonExposure);
    tools.editSliderValueChanged(0.5);
    tools.editSliderAction();
    EXPECT_GT(test::maxChannelDifference(presentedFrame(), plain), 20);
    tools.editClose();
    // The preview is drawn anew and may be off by one level from rounding. The working image below
    // has to match exactly, because a cancelled tool must not have touched it.
    EXPECT_LE(test::maxChannelDifference(presentedFrame(), plain), 1);
    EXPECT_EQ(test::maxChannelDifference(editor.frameImageResize().bitmap(), working), 0);
    EXPECT_EQ(tools.editTool(), 11);
}

// With a film chosen, the bake keeps it chosen (isEditing) and the preview shows the film over the
// baked image; resetEditValue shows the film alone again.
TEST_F(EditToolsEditor, BakeKeepsTheChosenFilmAndResetShowsTheFilmAlone) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(texturedPhoto());
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 2);
    tools.editOpen(tools.editButtonBrightness);
    tools.editSliderValueChanged(0.1);
    tools.editSliderAction();
    // Kept from before the reset, to show below that the tool had changed the frame; otherwise the
    // check against the film alone would prove nothing.
    const Bitmap withTool = presentedFrame();
    tools.resetEditValue();
    const Bitmap filmAlone = filmLook(editor.frameImagePreview(), "TLVN_03.jpg", 5);
    EXPECT_LE(test::maxChannelDifference(presentedFrame(), filmAlone), 2);
    EXPECT_GT(test::maxChannelDifference(withTool, filmAlone), 10);

    tools.editSave();
    editor.HUD.waitUntilHidden();
    loop_.runPending();
    EXPECT_EQ(editor.filterPreviewName(), "TLVN_03.jpg");
    EXPECT_EQ(editor.filmChoice().film, "TLVN_03.jpg");
    // The expected frame is made from the tier as it is after the bake, so this also shows that
    // the film is drawn over the baked photo and not over the earlier preview.
    EXPECT_LE(
        test::maxChannelDifference(presentedFrame(), filmLook(editor.frameImagePreview(), "TLVN_03.jpg", 5)),
        2);
}

class TabletEditTools : public EditorTest {
protected:
    TabletEditTools() : EditorTest("tablet@1") {}
};

TEST_F(TabletEditTools, TallerPanelFixedFramesAndCrop) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(64, 48));
    // Desktop windows offer crop at every width, and a wide one is the tablet profile.
    EXPECT_FALSE(tools.editButtonCrop.hidden);
    tools.editOpen(tools.editButtonExposure);
    // The top is taken from the menu, as the panel covers it here too, but the panel is 203 high
    // where a phone's is 158.
    EXPECT_EQ(tools.editView.frame, (Rect{0, tools.menuView.frame.y, 768, 203}));
    EXPECT_EQ(tools.editLabelName.frame, (Rect{20, 84, 364, 36}));
    EXPECT_EQ(tools.editSlider.frame, (Rect{446, 103, 284, 34}));
    EXPECT_EQ(tools.editCancel.frame, (Rect{428, 139, 44, 44}));
    EXPECT_EQ(tools.editConfirm.frame, (Rect{704, 139, 44, 44}));
    // Opened straight over Exposure without closing it, so the frames have to be set again for
    // each tool: the name moves from y 84 to 143, the slider from 103 to 123 and the confirm
    // button from 139 to 157. The name is also longer than on a phone.
    tools.editOpen(tools.editButtonDustScratch);
    EXPECT_EQ(tools.editLabelName.text, "Dust & Scratches");
    EXPECT_EQ(tools.editLabelName.frame, (Rect{20, 143, 364, 36}));
    EXPECT_EQ(tools.editSlider.frame, (Rect{446, 123, 284, 34}));
    EXPECT_EQ(tools.editConfirm.frame, (Rect{704, 157, 44, 44}));
    tools.editClose();
    EXPECT_EQ(tools.editView.frame, (Rect{0, 1025, 768, 203}));

    tools.editOpen(tools.editButtonCrop);
    // Crop is opened after a close, and it must bring up its bar and hide the original button as
    // it does on the phone.
    EXPECT_EQ(tools.editTool(), EditCode::Crop);
    EXPECT_FALSE(editor.cropTool().cropBottomView.hidden);
    EXPECT_TRUE(editor.originalButton.hidden);
}

class TallPhoneEditTools : public EditorTest {
protected:
    TallPhoneEditTools() : EditorTest("phone-812@1") {}
};

// A window has no notch: a tall phone's panel covers the menu as every phone's does.
TEST_F(TallPhoneEditTools, PanelCoversTheMenuWithoutANotchMargin) {
    ViewController& editor = startEditor();
    EditToolPanel& tools = editor.editTools();
    openPhoto(test::gradientPhoto(64, 48));
    tools.editOpen(tools.editButtonShadows);
    // Tied to the menu's own position instead of a number, so the test holds wherever the taller
    // screen puts the menu. The height stays at the small phone's 158, with nothing added for a
    // notch.
    EXPECT_EQ(tools.editView.frame.y, tools.menuView.frame.y);
    EXPECT_EQ(tools.editView.frame.height, 158);
}

}  // namespace
}  // namespace ardeno
