// The edit tools and the crop box on real widgets (under a virtual display), driven by real
// pointer and keyboard input (xdotool) and checked against the engine's own render and the
// editor's crop geometry.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EditorTestSupport.h"
#include "EngineTestSupport.h"
#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "TempDirectory.h"
#include "app/EditSession.h"
#include "gtk/ArdenoApplication.h"
#include "gtk/EditorWindow.h"
#include "gtk/GlibMainQueue.h"
#include "platform/ImageCodec.h"
#include "tests/support/EditorWindowFixture.h"
#include "tests/support/GLibMainLoop.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::gtk {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::download;
using test::dragOnScreen;
using test::pump;
using test::run;
using test::runUntil;
using test::screenPoint;

void key(const std::string& keys) {
    run("xdotool key " + keys);
    pump(std::chrono::milliseconds(150));
}

class EditPanelTest : public test::EditorWindowFixture {
protected:
    // A window of that size with a small photo of the test's own opened, on the tools.
    EditorWindow& openWindow(int width, int height) {
        presentWindow(width, height);
        EXPECT_TRUE(runUntil([&] { return window_->preview().texture() != nullptr; }));
        const fs::path photo = dir_.path() / "photo.png";
        EXPECT_TRUE(
            writeFileAtomically(photo, encodePNG(test::gradientPhoto(160, 120).bitmap()).value()).ok());
        window_->openFile(photo);
        EXPECT_TRUE(window_->confirmation().shown());
        click(window_->confirmation().selectButton());
        EXPECT_EQ(window_->editor().frameImageResize().bitmap().width(), 160);
        window_->editor().closeGuide();
        if (window_->layout() == LayoutKind::Narrow) {
            window_->editor().menuAction(window_->editor().buttonEdit);
            window_->refresh();
        }
        EXPECT_TRUE(runUntil([&] { return previewMatchesArea() && window_->editPanel().get_mapped(); }));
        // Without a window manager the keyboard goes to the window under the pointer.
        int x = 0, y = 0;
        if (screenPoint(window_->preview(), 10, 10, x, y))
            run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        pump(std::chrono::milliseconds(300));
        return *window_;
    }

    void openTool(const Button& model) {
        Gtk::Button* button = window_->editPanel().toolButton(model);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->get_mapped());
        click(*button);
        ASSERT_TRUE(runUntil([&] { return window_->editPanel().toolOpen(); }));
        pump(std::chrono::milliseconds(400));  // the panel's slide
    }

    // The preview chain from the preview tier through a slider tool at value v, rendered by the
    // engine into a view the size of the window's preview view (no film chosen).
    Bitmap engineRender(const EditToolSpec& tool, double v) {
        ViewController& editor = window_->editor();
        const Image tooled =
            filteredImage(editor.frameImagePreview(), tool.makeFilter(static_cast<float>(v))).value();
        return renderLikePreview(tooled, std::make_shared<prismel::PrismelFilter>());
    }
};

TEST_F(EditPanelTest, ASliderMovedByThePointerShowsTheToolsRenderAtItsValue) {
    struct Case {
        const char* name;
        int width, height;
        Button EditToolPanel::*button;
        int code;
    };
    for (const Case& c :
         {Case{"exposure, wide", 1000, 700, &EditToolPanel::editButtonExposure, EditCode::Exposure},
          Case{"temperature, narrow", 360, 720, &EditToolPanel::editButtonTemperature,
               EditCode::Temperature}}) {
        SCOPED_TRACE(c.name);
        closeWindow();
        EditorWindow& window = openWindow(c.width, c.height);
        ViewController& editor = window.editor();
        const EditToolSpec& tool = *editToolForCode(c.code);
        openTool(editor.editTools().*(c.button));
        ASSERT_EQ(editor.editTools().editTool(), c.code);
        EditPanel& panel = window.editPanel();
        EXPECT_EQ(panel.valueLabel().get_text().raw(), tool.valueLabel(tool.start));

        // Press in the middle of the slider and drag towards its right end.
        Gtk::Scale& slider = panel.slider();
        ASSERT_TRUE(slider.get_mapped());
        int fromX = 0, fromY = 0, toX = 0, toY = 0;
        ASSERT_TRUE(screenPoint(slider, slider.get_width() * 0.5, slider.get_height() * 0.5, fromX, fromY));
        ASSERT_TRUE(screenPoint(slider, slider.get_width() * 0.8, slider.get_height() * 0.5, toX, toY));
        // While the button is down the label follows the slider; the preview waits for the release.
        run("xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " mousedown 1");
        pump(std::chrono::milliseconds(100));
        const auto framesAtPress = window.preview().framesShown();
        for (int step = 1; step <= 8; ++step) {
            run("xdotool mousemove " + std::to_string(fromX + (toX - fromX) * step / 8) + " " +
                std::to_string(toY));
            pump(std::chrono::milliseconds(40));
        }
        EXPECT_NE(panel.valueLabel().get_text().raw(), tool.valueLabel(tool.start))
            << "the label stood still";
        EXPECT_EQ(window.preview().framesShown(), framesAtPress)
            << "the preview was drawn before the release";
        run("xdotool mouseup 1");
        pump(std::chrono::milliseconds(100));

        const double v = editor.editTools().editSlider.value;
        EXPECT_GT(v, tool.start + (tool.maximum - tool.start) * 0.2)
            << "the slider did not follow the pointer";
        if (tool.label == EditLabelRule::Kelvin) {
            EXPECT_EQ(v, std::round(v)) << "the temperature snaps";
        }
        EXPECT_EQ(panel.valueLabel().get_text().raw(), tool.valueLabel(v));
        const Bitmap expected = engineRender(tool, v);
        int difference = -1;
        const bool matched = runUntil(
            [&] {
                difference = test::maxChannelDifference(download(window.preview().texture()), expected);
                return difference >= 0 && difference <= 3;
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(matched) << "largest channel difference " << difference;
        // Not the untouched photo: the tool did something.
        EXPECT_GT(test::maxChannelDifference(expected, engineRender(tool, tool.start)), 8);
    }
}

// The crop square made smaller by the bottom-right handle, so that it has room to move.
void shrinkCropSquare(CropTool& crop) {
    PanGesture shrink;
    shrink.viewTag = 3;
    shrink.location = {100, 100};
    shrink.translation = {-50, -50};
    crop.panCircleView(shrink);
}

// Where the photo is drawn in a preview frame: the bounding box of its pixels that are not the
// view's black (the test photo has no dark pixel).
Rect photoInFrame(const Bitmap& frame) {
    int left = frame.width(), top = frame.height(), right = -1, bottom = -1;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const test::RGBA p = test::pixelAt(frame, x, y);
            if (p[0] + p[1] + p[2] < 45) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    return {double(left), double(top), double(right - left + 1), double(bottom - top + 1)};
}

// On a phone-sized and on a desktop-sized (wide) window alike: the crop box lies over the photo,
// a corner dragged by the pointer follows the crop table, and confirm crops the photo square.
TEST_F(EditPanelTest, ACropCornerDraggedByThePointerFollowsTheCropTableAndConfirmCropsThePhotoSquare) {
    struct Case {
        const char* name;
        int width, height;
    };
    for (const Case& c : {Case{"narrow", 360, 720}, Case{"wide", 1000, 700}}) {
        SCOPED_TRACE(c.name);
        closeWindow();
        EditorWindow& window = openWindow(c.width, c.height);
        ViewController& editor = window.editor();
        EXPECT_EQ(window.layout(), layoutForSize(c.width, c.height));
        openTool(editor.editTools().editButtonCrop);
        CropBox& box = window.cropBox();
        ASSERT_TRUE(runUntil([&] { return box.get_mapped(); }));
        EXPECT_FALSE(window.originalButton().get_visible());

        const Rect start = editor.cropTool().cropGrid.frame;
        const prismel::Size boxSize{editor.cropTool().cropBottomView.frame.width,
                                    editor.cropTool().cropBottomView.frame.height};
        const CropMapping map = box.mapping();
        ASSERT_TRUE(map.valid());
        // The box is drawn where the preview shows the photo.
        ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
        const Rect photo = photoInFrame(download(window.preview().texture()));
        const int scale = window.preview().get_scale_factor();
        graphene_point_t boxOrigin = GRAPHENE_POINT_INIT(0, 0), inPreview;
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(box.gobj()), GTK_WIDGET(window.preview().gobj()),
                                             &boxOrigin, &inPreview));
        const Rect drawn = map.toWidget({0, 0, boxSize.width, boxSize.height});
        EXPECT_NEAR((inPreview.x + drawn.x) * scale, photo.x, 2.0);
        EXPECT_NEAR((inPreview.y + drawn.y) * scale, photo.y, 2.0);
        EXPECT_NEAR(drawn.width * scale, photo.width, 2.0);
        EXPECT_NEAR(drawn.height * scale, photo.height, 2.0);

        // The bottom-right handle, dragged up and left to a point of the diagonal through the fixed
        // top-left corner: the corner must end under the pointer.
        const Rect handle = box.handleRect(3);
        const double hx = handle.x + handle.width / 2, hy = handle.y + handle.height / 2;
        const double side = std::min(start.width, start.height) * 0.6;
        int fromX = 0, fromY = 0, toX = 0, toY = 0, originX = 0, originY = 0;
        ASSERT_TRUE(screenPoint(box, 0, 0, originX, originY));
        ASSERT_TRUE(screenPoint(box, hx, hy, fromX, fromY));
        ASSERT_TRUE(screenPoint(box, map.toWidgetX(start.x + side), map.toWidgetY(start.y + side), toX, toY));
        dragOnScreen(fromX, fromY, toX, toY);

        // Where the pointer ended, in the box, run through the editor's table.
        const double endX = toX - originX, endY = toY - originY;
        const Rect expected = dragCropCorner(3, start, boxSize, {map.toBoxX(endX), map.toBoxY(endY)},
                                             {map.toBoxLength(toX - fromX), map.toBoxLength(toY - fromY)});
        const Rect ended = editor.cropTool().cropGrid.frame;
        EXPECT_NEAR(ended.x, expected.x, 1e-6);
        EXPECT_NEAR(ended.y, expected.y, 1e-6);
        EXPECT_NEAR(ended.width, expected.width, 1e-6);
        EXPECT_NEAR(ended.height, expected.height, 1e-6);
        EXPECT_NEAR(ended.width, side, 1.0);
        // The drawn corner is under the pointer (which sits on whole pixels, the corner on the
        // diagonal).
        const Rect shown = map.toWidget(ended);
        EXPECT_NEAR(shown.x + shown.width, endX, 1.0);
        EXPECT_NEAR(shown.y + shown.height, endY, 1.0);
        test::screenshot(GTK_WIDGET(window.gobj()), std::string("crop-") + c.name);

        // Confirm: the working image becomes that region of the photo, a square.
        const Image before = editor.frameImageResize();
        const prismel::Rect region = cropRegion(ended, {editor.cropTool().cropBackground.frame.width,
                                                        editor.cropTool().cropBackground.frame.height});
        click(window.editPanel().confirmButton());
        ASSERT_TRUE(runUntil([&] { return !window.busy() && editor.cropTool().cropBottomView.hidden; }));
        const Bitmap& after = editor.frameImageResize().bitmap();
        const int W = before.bitmap().width(), H = before.bitmap().height();
        EXPECT_NEAR(after.width(), region.width * W, 1.0);
        EXPECT_NEAR(after.height(), region.height * H, 1.0);
        EXPECT_NEAR(after.width(), after.height(), 1.0) << "the crop is not square";
        EXPECT_LT(after.width(), std::min(W, H));
        const int ox = static_cast<int>(std::lround(region.x * W)),
                  oy = static_cast<int>(std::lround(region.y * H));
        EXPECT_TRUE(test::pixelsNear(
            after, after.width(), after.height(),
            [&](int x, int y) -> test::RGBA {
                return test::pixelAt(before.bitmap(), std::min(ox + x, W - 1), std::min(oy + y, H - 1));
            },
            6));
        EXPECT_TRUE(runUntil([&] { return !box.get_visible() && window.originalButton().get_visible(); }));
    }
}

// Crop stays open across the breakpoint, both ways: its square as it was, its box over the photo
// as the new layout shows it, the preview drawn at the area's size.
TEST_F(EditPanelTest, ACropOpenAcrossTheBreakpointStaysOverThePhoto) {
    EditorWindow& window = openWindow(1000, 700);
    ViewController& editor = window.editor();
    openTool(editor.editTools().editButtonCrop);
    shrinkCropSquare(editor.cropTool());
    const Rect square = editor.cropTool().cropGrid.frame;
    CropBox& box = window.cropBox();
    int switches = window.profileSwitches();
    for (const auto& [width, height] : {std::pair{360, 720}, std::pair{1000, 700}}) {
        SCOPED_TRACE(width);
        window.set_default_size(width, height);
        ASSERT_TRUE(runUntil([&] {
            return window.profileSwitches() == switches + 1 &&
                   window.layout() == layoutForSize(width, height) && previewMatchesArea() &&
                   box.get_mapped();
        }));
        ++switches;
        editor.finishPendingPreview();
        pump(std::chrono::milliseconds(300));
        ASSERT_TRUE(runUntil([&] { return previewMatchesArea(); }));
        EXPECT_TRUE(window.editPanel().toolOpen());
        EXPECT_EQ(editor.editTools().editTool(), EditCode::Crop);
        EXPECT_EQ(editor.cropTool().cropGrid.frame, square);
        const Rect photo = photoInFrame(download(window.preview().texture()));
        const int scale = window.preview().get_scale_factor();
        graphene_point_t boxOrigin = GRAPHENE_POINT_INIT(0, 0), inPreview;
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(box.gobj()), GTK_WIDGET(window.preview().gobj()),
                                             &boxOrigin, &inPreview));
        const Rect drawn = box.mapping().toWidget({0, 0, editor.cropTool().cropBottomView.frame.width,
                                                   editor.cropTool().cropBottomView.frame.height});
        EXPECT_NEAR((inPreview.x + drawn.x) * scale, photo.x, 2.0);
        EXPECT_NEAR((inPreview.y + drawn.y) * scale, photo.y, 2.0);
        EXPECT_NEAR(drawn.width * scale, photo.width, 2.0);
        EXPECT_NEAR(drawn.height * scale, photo.height, 2.0);
    }
    click(window.editPanel().confirmButton());
    ASSERT_TRUE(runUntil([&] { return !window.busy() && editor.cropTool().cropBottomView.hidden; }));
    EXPECT_EQ(editor.frameImageResize().bitmap().width(), editor.frameImageResize().bitmap().height());
}

TEST_F(EditPanelTest, KeysNudgeTheCropSquareEscapeCancelsAndEnterBakes) {
    EditorWindow& window = openWindow(360, 720);
    ViewController& editor = window.editor();
    openTool(editor.editTools().editButtonCrop);
    // A smaller square, so that it has room to move.
    shrinkCropSquare(editor.cropTool());
    window.refresh();
    window.cropBox().grab_focus();
    ASSERT_TRUE(runUntil([&] { return window.cropBox().is_focus(); }));
    const Rect start = editor.cropTool().cropGrid.frame;
    struct Nudge {
        const char* keys;
        double dx, dy;
    };
    double x = start.x, y = start.y;
    for (const Nudge& n : {Nudge{"Right", 1, 0}, Nudge{"shift+Right", 10, 0}, Nudge{"Down", 0, 1},
                           Nudge{"shift+Down", 0, 10}, Nudge{"Left", -1, 0}, Nudge{"Up", 0, -1}}) {
        SCOPED_TRACE(n.keys);
        key(n.keys);
        x += n.dx;
        y += n.dy;
        EXPECT_DOUBLE_EQ(editor.cropTool().cropGrid.frame.x, x);
        EXPECT_DOUBLE_EQ(editor.cropTool().cropGrid.frame.y, y);
        EXPECT_EQ(editor.cropTool().cropGrid.frame.width, start.width);
    }

    // The program's own arrow keys (next film, stronger) go to the focused square instead.
    const std::string film = editor.filterPreviewName();
    const double strength = editor.filterSlider.value;
    key("Right Up");
    EXPECT_DOUBLE_EQ(editor.cropTool().cropGrid.frame.x, x + 1);
    EXPECT_DOUBLE_EQ(editor.cropTool().cropGrid.frame.y, y - 1);
    EXPECT_EQ(editor.filterPreviewName(), film);
    EXPECT_EQ(editor.filterSlider.value, strength);

    // Escape cancels: the box goes and the photo is as it was.
    const int width = editor.frameImageResize().bitmap().width();
    key("Escape");
    EXPECT_FALSE(window.editPanel().toolOpen());
    EXPECT_TRUE(editor.cropTool().cropBottomView.hidden);
    EXPECT_EQ(editor.frameImageResize().bitmap().width(), width);

    // Enter bakes the open tool, with the value the keyboard gave its slider.
    openTool(editor.editTools().editButtonBrightness);
    ASSERT_TRUE(window.editPanel().slider().is_focus());
    key("Right Right Right Left");
    key("Right");  // the program's arrow key (next film), taken by the focused slider
    EXPECT_EQ(editor.filterPreviewName(), film);
    EXPECT_NEAR(editor.editTools().editSlider.value, 0.03, 1e-9);
    EXPECT_EQ(window.editPanel().valueLabel().get_text(), "+3%");
    const Image before = editor.frameImageResize();
    key("Return");
    ASSERT_TRUE(runUntil([&] { return !window.busy() && !window.editPanel().toolOpen(); }));
    const Bitmap expected =
        filteredImage(before, editToolForCode(EditCode::Brightness)->makeFilter(0.03f)).value().bitmap();
    EXPECT_LE(test::maxChannelDifference(editor.frameImageResize().bitmap(), expected), 1);
    EXPECT_GT(test::maxChannelDifference(editor.frameImageResize().bitmap(), before.bitmap()), 4);
}

TEST_F(EditPanelTest, BareArrowKeysStepTheFilmAndItsStrengthUnlessTheFocusedWidgetTakesThem) {
    EditorWindow& window = openWindow(1000, 700);
    ViewController& editor = window.editor();
    FilmPanel& films = window.filmPanel();
    click(*films.filmCell(2));
    ASSERT_EQ(editor.filterTableFilter.selectedRow, 2);
    ASSERT_EQ(editor.filterSlider.value, 5);

    struct Case {
        const char* name;
        Gtk::Widget* focus;
        const char* keys;
        int row, strength;  // afterwards
    };
    for (const Case& c : {
             // A film cell passes the arrows on: they step the film and its strength.
             Case{"film cell, Right Right", films.filmCell(2), "Right Right", 4, 5},
             Case{"film cell, Up Up Down", films.filmCell(4), "Up Up Down", 4, 6},
             Case{"film cell, Left (a new film starts at 5)", films.filmCell(4), "Left", 3, 5},
             // The focused strength slider keeps them all: Right and Up make the film stronger.
             Case{"strength slider, Right Up Down", &films.slider(), "Right Up Down", 3, 6},
             // Modified arrows are not the program's.
             Case{"film cell, ctrl+Right", films.filmCell(3), "ctrl+Right", 3, 6},
         }) {
        SCOPED_TRACE(c.name);
        window.set_focus(*c.focus);
        ASSERT_TRUE(runUntil([&] { return c.focus->is_focus(); }));
        key(c.keys);
        EXPECT_EQ(editor.filterTableFilter.selectedRow, c.row);
        EXPECT_EQ(editor.filterSlider.value, c.strength);
        EXPECT_EQ(editor.filmChoice().strength, c.strength);
    }
}

TEST_F(EditPanelTest, TheLightLeakChoiceOpensASetWhoseListPicksTheOverlay) {
    for (const auto& [width, height, name] :
         {std::tuple{1000, 700, "edit-leak-wide"}, std::tuple{360, 720, "edit-leak-narrow"}}) {
        SCOPED_TRACE(name);
        closeWindow();
        EditorWindow& window = openWindow(width, height);
        ViewController& editor = window.editor();
        EditPanel& panel = window.editPanel();
        const Bitmap plain = download(window.preview().texture());
        click(*panel.toolButton(editor.editTools().editButtonLeak));
        ASSERT_TRUE(runUntil([&] { return panel.leakChoice().get_mapped(); }));
        EXPECT_FALSE(panel.toolOpen());
        click(panel.leakChoiceButton(1));
        ASSERT_TRUE(runUntil([&] { return panel.toolOpen() && !panel.leakChoice().get_visible(); }));
        // The first overlay shows at once, and stays once the panel has settled.
        pump(std::chrono::milliseconds(600));
        EXPECT_GT(test::maxChannelDifference(download(window.preview().texture()), plain), 8);
        EXPECT_EQ(editor.editTools().editTool(), EditCode::Leak2);
        EXPECT_EQ(panel.nameLabel().get_text(), "Light Leaks 2");
        EXPECT_FALSE(panel.valueLabel().get_visible());
        EXPECT_TRUE(panel.overlayTurnRow().get_visible());
        ASSERT_NE(panel.overlayCell(49), nullptr);
        EXPECT_EQ(panel.overlayCell(50), nullptr);
        EXPECT_TRUE(panel.overlayCell(0)->get_active());

        const auto frames = window.preview().framesShown();
        click(*panel.overlayCell(3));
        EXPECT_EQ(editor.editTools().leakNumber(), 3);
        EXPECT_TRUE(panel.overlayCell(3)->get_active());
        EXPECT_FALSE(panel.overlayCell(0)->get_active());
        EXPECT_TRUE(runUntil([&] { return window.preview().framesShown() > frames; }));
        test::screenshot(GTK_WIDGET(window.gobj()), name);

        // Cancel: the panel closes, the photo untouched.
        const int photoWidth = editor.frameImageResize().bitmap().width();
        click(panel.cancelButton());
        EXPECT_FALSE(panel.toolOpen());
        EXPECT_EQ(editor.frameImageResize().bitmap().width(), photoWidth);

        // The choice closed without a set opens nothing.
        click(*panel.toolButton(editor.editTools().editButtonLeak));
        ASSERT_TRUE(runUntil([&] { return panel.leakChoice().get_mapped(); }));
        panel.leakChoice().popdown();
        pump(std::chrono::milliseconds(100));
        EXPECT_FALSE(panel.toolOpen());
        EXPECT_EQ(editor.editTools().editTool(), EditCode::Leak2);
    }
}

TEST_F(EditPanelTest, TabReachesEveryToolAndTheOpenToolsControls) {
    EditorWindow& window = openWindow(360, 720);
    ViewController& editor = window.editor();
    EditPanel& panel = window.editPanel();
    std::vector<Gtk::Button*> tools;
    for (Button* model : {&editor.editTools().editButtonExposure, &editor.editTools().editButtonBrightness,
                          &editor.editTools().editButtonContrast, &editor.editTools().editButtonSaturation,
                          &editor.editTools().editButtonVignette, &editor.editTools().editButtonGrain,
                          &editor.editTools().editButtonRotateFlip, &editor.editTools().editButtonCrop,
                          &editor.editTools().editButtonSharpen, &editor.editTools().editButtonTemperature,
                          &editor.editTools().editButtonHighlights, &editor.editTools().editButtonShadows,
                          &editor.editTools().editButtonLeak, &editor.editTools().editButtonLeak2,
                          &editor.editTools().editButtonDustScratch})
        tools.push_back(panel.toolButton(*model));
    test::screenshot(GTK_WIDGET(window.gobj()), "edit-tools-narrow");
    // Tab comes to the first tool and from there visits the others in the panel's order.
    Gtk::Widget* focus = nullptr;
    for (int press = 0; press < 30 && focus != tools.front(); ++press) {
        run("xdotool key Tab");
        pump(std::chrono::milliseconds(30));
        focus = window.get_focus();
    }
    ASSERT_EQ(focus, tools.front());
    std::vector<Gtk::Widget*> visited{tools.front()};
    for (std::size_t i = 1; i < tools.size(); ++i) {
        run("xdotool key Tab");
        ASSERT_TRUE(runUntil([&] { return window.get_focus() != visited.back(); }, std::chrono::seconds(5)));
        visited.push_back(window.get_focus());
    }
    for (std::size_t i = 0; i < tools.size(); ++i) EXPECT_EQ(visited[i], tools[i]) << "tool " << i;

    // Enter on a tool opens it with the focus on its slider; Tab then reaches cancel and confirm.
    window.set_focus(*tools.front());
    key("Return");
    ASSERT_TRUE(panel.toolOpen());
    EXPECT_EQ(editor.editTools().editTool(), EditCode::Exposure);
    ASSERT_TRUE(runUntil([&] { return panel.slider().is_focus(); }, std::chrono::seconds(5)));
    bool cancelReached = false, confirmReached = false;
    for (int press = 0; press < 30 && !(cancelReached && confirmReached); ++press) {
        key("Tab");
        cancelReached |= panel.cancelButton().is_focus();
        confirmReached |= panel.confirmButton().is_focus();
    }
    EXPECT_TRUE(cancelReached);
    EXPECT_TRUE(confirmReached);
}

TEST_F(EditPanelTest, OnAWideWindowRotateAndFlipActAtOnceGrainPreviewsAtOnceAndCropIsOffered) {
    EditorWindow& window = openWindow(1000, 700);
    ViewController& editor = window.editor();
    EditPanel& panel = window.editPanel();
    // Desktop windows offer crop at every width: a wide window is the tablet profile, which had no
    // crop on the phone app's tablets.
    EXPECT_NE(panel.toolButton(editor.editTools().editButtonCrop)->get_parent(), nullptr);
    EXPECT_TRUE(panel.toolButton(editor.editTools().editButtonCrop)->get_mapped());
    EXPECT_EQ(panel.toolButton(editor.editTools().editButtonDustScratch)->get_label(), "Dust & Scratches");
    test::screenshot(GTK_WIDGET(window.gobj()), "edit-tools-wide");
    openTool(editor.editTools().editButtonRotateFlip);
    EXPECT_FALSE(panel.slider().get_visible());
    EXPECT_FALSE(panel.cancelButton().get_visible());
    ASSERT_TRUE(panel.rotateButton().get_visible());
    click(panel.rotateButton());
    EXPECT_EQ(editor.frameImageResize().bitmap().width(), 120);
    EXPECT_EQ(editor.frameImageResize().bitmap().height(), 160);
    click(panel.flipHorizontalButton());
    click(panel.confirmButton());
    EXPECT_FALSE(panel.toolOpen());
    EXPECT_EQ(editor.frameImageResize().bitmap().width(), 120);

    // Grain opens with its preview at once: the photo under the grain texture.
    const Bitmap plain = download(window.preview().texture());
    const auto frames = window.preview().framesShown();
    openTool(editor.editTools().editButtonGrain);
    EXPECT_EQ(panel.valueLabel().get_text(), "70%");
    ASSERT_TRUE(runUntil([&] { return window.preview().framesShown() > frames; }));
    pump(std::chrono::milliseconds(100));
    EXPECT_GT(test::maxChannelDifference(download(window.preview().texture()), plain), 8);
    click(panel.cancelButton());
    EXPECT_FALSE(panel.toolOpen());
}

}  // namespace
}  // namespace ardeno::gtk
