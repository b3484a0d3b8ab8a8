// The edit tools: opening a tool, the value label and preview of its slider, the bake into the
// working image under the progress overlay, cancel, Rotate & Flip, the overlay list and its turns,
// and the film-only preview.
#include "app/EditToolPanel.h"

#include <cstdio>

#include "PrismelAlphaBlendFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "PrismelScreenBlendFilter.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/Resources.h"

namespace ardeno {

namespace {

// Drives one reusable tool panel: a tool button sets up its controls, releasing the slider draws a
// preview, and confirm or cancel slides the panel away. Previews start from the host's preview
// tier and leave the working image alone; bakes and turns reach that image through the host.
// editTool_, the slider, leakNumber_ and leakImage_ are the shared state: opening a tool fills
// them, previews read them, and openToolBake copies them so that bakeOpenTool can run on a worker
// without the panel. finishBake then has to run on the main thread to take over a grain texture
// and close the panel.
constexpr double kSlideUpSeconds = 0.3, kSlideDownSeconds = 0.2;

// The pattern must hold exactly one %d. An int needs at most 11 characters, so 32 leaves room for
// a sign and a unit, and snprintf cuts a longer text instead of overrunning the buffer.
std::string format(const char* pattern, int n) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

// The limits go in before the value, so setValue runs with the new tool's range in place and not
// the previous tool's.
void setRange(Slider& slider, double minimum, double maximum, double value) {
    slider.minimumValue = minimum;
    slider.maximumValue = maximum;
    slider.setValue(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, previews

EditToolPanel::EditToolPanel(const DeviceProfile& device, CropTool& crop, Host host)
    : device_(device), crop_(crop), host_(std::move(host)) {
    // device_ and crop_ are references, so both objects must outlive the panel.
    const Size screen = device_.screenBounds();
    const double height = panelHeight();
    menuView.frame = {0, screen.height - height, screen.width, height};
    // One point below the screen, because isOpen() counts y <= screen height as open: on a screen
    // 800 high the closed panel sits at 801.
    editView.frame = {0, screen.height + 1, screen.width, height};
    for (Button* b : {&rotate90, &rotateFlipH, &rotateFlipV, &leakRotate90, &leakFlipH, &leakFlipV})
        b->hidden = true;
    leakTable.hidden = true;
    // Crop at every window width: the phone app had none on tablets, but here a wide desktop
    // window is the tablet profile.
    editButtonCrop.hidden = false;
}

double EditToolPanel::panelHeight() const { return device_.slidingPanelHeight(); }

// The common end of the tool previews. It takes an image already run through the tool and leaves
// the film to the host, so callers must not apply the film themselves.
void EditToolPanel::showToolPreview(const Image& image, bool alwaysFilm) {
    if (!host_.drawsPreviews()) return;  // nothing is shown in batch use
    host_.showThroughFilm(image, alwaysFilm);
}

// Sets the target frame and duration in the model. The open position is read from menuView, so
// menuView.frame has to be current first. The slide count rises even if the frame stays the same,
// as when one tool is opened over another.
void EditToolPanel::slideEditView(bool open, double seconds) {
    const double height = panelHeight();
    editView.frame = open ? Rect{0, menuView.frame.y, menuView.frame.width, height}
                          : Rect{0, device_.screenBounds().height + 1, menuView.frame.width, height};
    editView.slideSeconds = seconds;
    ++editView.slides;
}

// Replaces the overlay with the named texture. On failure the previous overlay is cleared as well,
// so a texture from an earlier row or tool is not blended under the new choice. The result may be
// ignored, since the previews test for an empty overlay themselves.
bool EditToolPanel::loadLeakImage(const ResourceName& name) {
    const auto decoded = [&]() -> Expected<Image> {
        if (name == kGrainTexture) return grainTexture();  // decoded once and kept
        auto path = resourcePath(name.name, name.type);
        if (!path) return makeError(path.error());
        return decodeImageFile(*path);
    };
    auto image = decoded();
    if (!image) {
        // A missing asset leaves no overlay: previews and bakes then skip the blend.
        host_.notify(Notice::Kind::Error, "The overlay could not be loaded: " + image.error());
        setLeakImage(Image());
        return false;
    }
    setLeakImage(*image);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening a tool

void EditToolPanel::showOverlayTool(int code, const std::string& name, const ResourceName& texture) {
    editTool_ = code;
    leakTable.hidden = false;
    editLabelPercent.hidden = true;
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = false;
    leakNumber_ = 0;
    setRange(editSlider, 0, 10, 10);
    editLabelName.text = name;
    // The tag must be set before the row count is read, because leakRowCount() looks the list up
    // by it. Thumbnails, row choice and the blend in leakPreview depend on the same tag.
    leakTable.tag = code;
    leakTable.rows = leakRowCount();
    ++leakTable.reloads;
    leakTable.scrolledToRow = 0;
    leakTable.selectedRow = 0;
    // Load first, then draw: leakPreview blends whatever leakImage_ holds at that moment, with the
    // slider already at 10.
    loadLeakImage(texture);
    leakPreview();
}

void EditToolPanel::editOpen(Button& sender) {
    // Declared first so that its destructor runs last: observers are told once the panel is fully
    // set up, and also on the early returns below.
    const Change change{*this};
    const bool tablet = device_.isTablet();

    editLabelPercent.text = "0%";
    // Frames moves the list down to 28, so each opening starts by putting it back to 0.
    leakTable.frame.y = 0;
    leakTable.hidden = true;
    editLabelPercent.hidden = editSlider.hidden = editConfirm.hidden = editCancel.hidden = false;
    // Reconfiguring from another tool: only this tool's extra controls stay.
    rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = true;
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
    // The tablet frames are restored on every opening because Frames and Dust & Scratches move
    // some of them further down. On the phone profile these four frames are left as they are.
    if (tablet) {
        editLabelName.frame = {20, 84, 364, 36};
        editSlider.frame = {446, 103, 284, 34};
        editCancel.frame = {428, 139, 44, 44};
        editConfirm.frame = {704, 139, 44, 44};
    }

    // The slider tools' buttons; ranges, start values and names come from the tools' declaration.
    const std::pair<const Button*, int> sliderTools[] = {
        {&editButtonExposure, EditCode::Exposure},       {&editButtonBrightness, EditCode::Brightness},
        {&editButtonContrast, EditCode::Contrast},       {&editButtonSaturation, EditCode::Saturation},
        {&editButtonVignette, EditCode::Vignette},       {&editButtonSharpen, EditCode::Sharpen},
        {&editButtonTemperature, EditCode::Temperature}, {&editButtonHighlights, EditCode::Highlights},
        {&editButtonShadows, EditCode::Shadows},
    };
    bool known = false;
    // Buttons are matched by address, so the sender has to be one of this panel's own members; a
    // copy of a button would match nothing.
    for (const auto& [button, code] : sliderTools)
        if (&sender == button) {
            // Dereferenced without a check because each code listed above has an entry in the tool
            // table. A button added here needs its table entry too.
            const EditToolSpec& tool = *editToolForCode(code);
            editTool_ = code;
            setRange(editSlider, tool.minimum, tool.maximum, tool.start);
            editLabelPercent.text = tool.valueLabel(tool.start);
            editLabelName.text = tool.name;
            known = true;
        }

    if (known) {
        // A slider tool: set up from its declaration above.
    } else if (&sender == &editButtonGrain) {
        // Grain starts at 7 and not at a neutral 0, so unlike the slider tools it draws a preview
        // as soon as it opens. The texture has to be loaded before that. The opening label is 7 *
        // 10, shown as "70%".
        const EditToolSpec& grain = *editToolForCode(EditCode::Grain);
        editTool_ = EditCode::Grain;
        setRange(editSlider, grain.minimum, grain.maximum, grain.start);
        editLabelPercent.text = format("%d%%", nearestInteger(static_cast<float>(grain.start * 10)));
        editLabelName.text = grain.name;
        loadLeakImage(kGrainTexture);
        grainPreview();
    } else if (&sender == &editButtonRotateFlip) {
        editTool_ = EditCode::RotateFlip;
        // Rotate & Flip has no value to set and nothing pending to drop: each of its buttons
        // changes the working image at once, so confirm alone is left to close the panel.
        editSlider.hidden = editLabelPercent.hidden = editCancel.hidden = true;
        rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = false;
        editLabelName.text = editToolForCode(EditCode::RotateFlip)->name;
    } else if (&sender == &editButtonCrop) {
        const EditToolSpec& crop = *editToolForCode(EditCode::Crop);
        editTool_ = EditCode::Crop;
        setRange(editSlider, crop.minimum, crop.maximum, crop.start);
        // Crop has no slider value to show, so the value label carries the tool's name as well.
        editLabelPercent.text = crop.name;
        editLabelName.text = crop.name;
        editSlider.hidden = true;
        crop_.openCropTool();
    } else if (&sender == &editButtonLeak) {
        // The set is chosen on a sheet; its handler opens the panel.
        Alert sheet;
        // The tag is what actionSheet checks before it acts. Each action captures this and its own
        // index, so the panel must still exist when a button of the sheet is pressed.
        sheet.tag = kLeakSheetTag;
        const char* titles[] = {"Light Leaks 1", "Light Leaks 2", "Cancel"};
        for (int index = 0; index < 3; ++index)
            sheet.actions.push_back({titles[index], [this, index] {
                                         Alert pressed;
                                         pressed.tag = kLeakSheetTag;
                                         actionSheet(pressed, index);
                                     }});
        host_.presentAlert(std::move(sheet));
        // Leaves before the slide at the end: the panel comes up only after a set has been chosen,
        // from actionSheet.
        return;
    } else if (&sender == &editButtonLeak2) {
        // Frames are used at full strength only. The slider is hidden but still set to 10 by
        // showOverlayTool, and both preview and bake read that value.
        editSlider.hidden = true;
        showOverlayTool(EditCode::Frames, editToolForCode(EditCode::Frames)->name,
                        overlayImageName(kFrameTag, 0));
        leakTable.frame.y = 28;
        if (tablet) editLabelName.frame = {20, 143, 364, 36};
    } else if (&sender == &editButtonDustScratch) {
        showOverlayTool(EditCode::DustScratch, panelName(*editToolForCode(EditCode::DustScratch), tablet),
                        overlayImageName(kDustTag, 0));
        // Dust & Scratches keeps its slider beside the list, so on a tablet the slider and both
        // buttons move down: the slider from 103 to 123, the buttons from 139 to 157.
        if (tablet) {
            editLabelName.frame = {20, 143, 364, 36};
            editSlider.frame = {446, 123, 284, 34};
            editCancel.frame = {428, 157, 44, 44};
            editConfirm.frame = {704, 157, 44, 44};
        }
    } else if (!known) {
        return;  // not a tool button
    }
    slideEditView(true, kSlideUpSeconds);
}

// Second half of opening the light leaks: index 0 opens Leak and 1 opens Leak2. Sheets with
// another tag are ignored, so alerts of other origin can be passed in without effect.
void EditToolPanel::actionSheet(const Alert& sheet, int buttonIndex) {
    const Change change{*this};
    if (sheet.tag != kLeakSheetTag) return;
    if (buttonIndex != 0 && buttonIndex != 1) return;  // "Cancel" opens nothing
    const int code = buttonIndex == 0 ? EditCode::Leak : EditCode::Leak2;
    showOverlayTool(code, editToolForCode(code)->name, overlayImageName(code, 0));
    slideEditView(true, kSlideUpSeconds);
}

// ---------------------------------------------------------------------------------------------
// The slider

void EditToolPanel::editSliderValueChanged(double value) {
    const Change change{*this};
    editSlider.setValue(value);
    editSliderVC();
}

// Works on the value already in editSlider and may write a rounded one back, so later previews and
// bakes use the snapped value.
void EditToolPanel::editSliderVC() {
    const int code = editTool_;
    const EditToolSpec* tool = editToolForCode(code);
    if (!tool || code < EditCode::Exposure || code > EditCode::Grain) return;
    const float v = static_cast<float>(editSlider.value);
    switch (tool->kind) {
        case EditToolKind::Overlay:
            // Overlay strengths move in whole tenths.
            editSlider.setValue(nearestInteger(v));
            return;
        case EditToolKind::RotateFlip:
        case EditToolKind::Crop:
            return;
        default:
            break;
    }
    // The temperature moves in whole steps of 100 K.
    if (tool->label == EditLabelRule::Kelvin) editSlider.setValue(nearestInteger(v));
    editLabelPercent.text = tool->valueLabel(editSlider.value);
}

// Draws the open tool's preview at the current slider value. It filters the preview tier afresh
// each time, so releasing the slider repeatedly does not stack the effect. Tools without a filter
// of their own either branch off above the filter step or draw nothing.
void EditToolPanel::editSliderAction() {
    const Image& preview = host_.previewTier();
    if (preview.empty()) return;
    const int code = editTool_;
    if (code == EditCode::Leak || code == EditCode::DustScratch || code == EditCode::Leak2) {
        leakPreview();
        return;
    }
    if (code == EditCode::Grain) {
        grainPreview();
        return;
    }
    const EditToolSpec* tool = editToolForCode(code);
    if (!tool || !tool->makeFilter) return;
    showToolPreview(
        imageOrEmpty(filteredImage(preview, tool->makeFilter(static_cast<float>(editSlider.value)))));
}

// Blends the grain texture over the preview tier in overlay mode, at the slider's strength. With
// no photo open or no texture loaded it returns and leaves the present preview standing.
void EditToolPanel::grainPreview() {
    if (!host_.drawsPreviews()) return;
    const Image& preview = host_.previewTier();
    if (preview.empty() || leakImage_.empty()) return;
    const Image grained = imageOrEmpty(blendedImage(std::make_shared<prismel::PrismelOverlayBlendFilter>(),
                                                    preview, overlayAtSliderOpacity()));
    showToolPreview(grained);
    host_.stabilize();
}

// ---------------------------------------------------------------------------------------------
// Bake, cancel, Rotate & Flip

void EditToolPanel::editSave() {
    if (editTool_ == EditCode::RotateFlip || !host_.hasPhoto()) return editSaveAction();
    // The bake runs on the worker with a copy of the session and of the tool's settings; the
    // screen takes its result over when it is back on the main thread, then finishBake closes.
    host_.bake(openToolBake(), true);
}

// The same bake without the worker: the host runs it at once and then calls finishBake, so the
// panel is not closed here for tools that bake.
void EditToolPanel::editSaveAction() {
    if (editTool_ == EditCode::RotateFlip) {
        // Each of its buttons has already changed the working image.
        const Change change{*this};
        leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
        rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = true;
        slideEditView(false, kSlideDownSeconds);
        return;
    }
    if (!host_.hasPhoto()) return;
    host_.bake(openToolBake(), false);
}

// Must be called on the main thread, as it reads the models. The result holds all that
// bakeOpenTool needs, so later changes of the slider or row do not reach a bake already started.
EditToolPanel::ToolBake EditToolPanel::openToolBake() const {
    ToolBake bake;
    bake.code = editTool_;
    bake.value = editSlider.value;
    bake.row = leakNumber_;
    const bool overlay = bake.code == EditCode::Leak || bake.code == EditCode::DustScratch ||
                         bake.code == EditCode::Leak2 || bake.code == EditCode::Frames;
    // Taken through leakImage() so that a pending stretch is carried out first. Grain is not among
    // the overlay codes, because its bake gets the texture from the session.
    if (overlay && !leakImage_.empty()) bake.overlay = leakImage();
    if (bake.code == EditCode::Crop) bake.cropRegion = crop_.region();
    return bake;
}

// Static, so it cannot reach the panel's models from the worker. An empty Expected means success,
// and that includes the cases with nothing to do: no overlay, no crop region, or a tool without a
// filter. Only a grain bake fills the grain argument.
Expected<void> EditToolPanel::bakeOpenTool(EditSession& session, const ToolBake& bake, GrainTexture& grain) {
    const int code = bake.code;
    const double value = bake.value;
    switch (code) {
        case EditCode::Leak:
        case EditCode::DustScratch:
        case EditCode::Leak2:
        case EditCode::Frames:
            if (bake.overlay.empty()) return {};
            return session.bakeOverlay(code, bake.overlay, value, bake.row);
        case EditCode::Grain: {
            // Stretched once to the photo's size, so the grain keeps its scale on the full image; the
            // stretched texture replaces the overlay, drawn only if it is ever read.
            const Bitmap& working = session.workingImage().bitmap();
            // The size is copied out before bakeGrain works on the session, because working is
            // only a reference to the session's own bitmap.
            const prismel::Size size{static_cast<double>(working.width()),
                                     static_cast<double>(working.height())};
            auto texture = session.bakeGrain(value);
            if (!texture) return makeError(texture.error());
            grain.emplace(std::move(*texture), size);
            return {};
        }
        case EditCode::Crop:
            if (!bake.cropRegion) return {};
            return session.crop(*bake.cropRegion);
        default: {
            const EditToolSpec* tool = editToolForCode(code);
            if (!tool || !tool->makeFilter) return {};
            return session.bakeTool(code, value);
        }
    }
}

// Runs after the host has taken the baked session over. It goes by editTool_, which still names
// the tool that was confirmed, to decide which controls to put away.
void EditToolPanel::finishBake(GrainTexture grain) {
    assertMainThread("An edit was baked");
    const Change change{*this};
    if (grain) {
        setLeakImage(std::move(grain->first));
        // Has to follow setLeakImage, which resets the pending stretch; in the other order the
        // size would be lost and the texture would stay at its own size.
        leakImageStretch_ = grain->second;
    }
    const int code = editTool_;
    if (code == EditCode::Leak || code == EditCode::DustScratch || code == EditCode::Leak2 ||
        code == EditCode::Frames)
        leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
    if (code == EditCode::Crop) crop_.close();
    slideEditView(false, kSlideDownSeconds);
}

// Nothing was baked, so dropping the tool only means drawing the film preview again over the
// tool's preview. The crop is closed first, so that its tool is no longer open when that preview
// is drawn.
void EditToolPanel::editClose() {
    const Change change{*this};
    if (editTool_ == EditCode::Crop) crop_.close();
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
    host_.updatePreview();
    slideEditView(false, kSlideDownSeconds);
}

void EditToolPanel::turnWorkingImage(EditStep::Turn turn) {
    const Change change{*this};
    host_.turn(turn);
}

void EditToolPanel::rotate90Action() { turnWorkingImage(EditStep::Turn::Clockwise); }
void EditToolPanel::rotateFlipHAction() { turnWorkingImage(EditStep::Turn::FlipHorizontal); }
void EditToolPanel::rotateFlipVAction() { turnWorkingImage(EditStep::Turn::FlipVertical); }

void EditToolPanel::resetEditValue() {
    const Image& preview = host_.previewTier();
    if (preview.empty()) return;
    showToolPreview(preview, true);
}

// Draws again from the current models without changing them. An overlay tool whose texture failed
// to load falls back to the film preview, because leakPreview would return without drawing
// anything.
void EditToolPanel::redrawPreview() {
    const EditToolSpec* tool = editToolForCode(editTool_);
    if (!tool) return host_.updatePreview();
    switch (tool->kind) {
        case EditToolKind::Overlay:
            if (leakImage().empty()) return host_.updatePreview();
            return leakPreview();
        case EditToolKind::Grain:
        case EditToolKind::Slider:
            return editSliderAction();
        case EditToolKind::RotateFlip:
        case EditToolKind::Crop:
            return host_.updatePreview();
    }
}

// wasOpen has to come from the caller, because device_ already describes the new screen: a panel
// closed at 801 on a screen 800 high would count as open on one 1000 high. menuView is placed
// first, since the open panel takes its y from it.
void EditToolPanel::deviceChanged(bool wasOpen) {
    const Change change{*this};
    const Size screen = device_.screenBounds();
    const double height = panelHeight();
    menuView.frame = {0, screen.height - height, screen.width, height};
    editView.frame = wasOpen ? Rect{0, menuView.frame.y, screen.width, height}
                             : Rect{0, screen.height + 1, screen.width, height};
    // Crop is offered on both profiles; a crop open across the switch keeps its box, mapped over
    // the photo at the new size.
    // The overlay list's thumbnails come in the profile's size.
    if (!leakTable.hidden) ++leakTable.reloads;
}

// ---------------------------------------------------------------------------------------------
// The overlay list and preview: light leaks, dust and scratches, and frames blended over the
// preview tier and then through the film, and the quarter turns and mirrors of the overlay

const Image& EditToolPanel::leakImage() const {
    if (!leakImageStretch_.isZero() && !leakImage_.empty()) {
        auto stretched = resizedImage(leakImage_, leakImageStretch_);
        if (stretched) leakImage_ = *stretched;
    }
    leakImageStretch_ = {};
    return leakImage_;
}

// Clears any pending stretch, which belonged to the previous overlay and would otherwise distort
// the new one.
void EditToolPanel::setLeakImage(Image image) {
    assertMainThread("The overlay changed");
    leakImage_ = std::move(image);
    leakImageStretch_ = {};
}

Image EditToolPanel::leakImageByApplyingAlpha() const {
    if (leakImage_.empty()) return {};
    const float opacity = static_cast<float>(editSlider.value) / 10.0f;
    return imageWithOpacity(leakImage(), opacity);
}

Image EditToolPanel::overlayAtSliderOpacity() const {
    return overlayAtStrength(leakImage(), editSlider.value);
}

int EditToolPanel::leakRowCount() const { return overlayRowCount(leakTable.tag); }

ResourceName EditToolPanel::leakCellForRow(int row) const {
    return overlayThumbnailName(leakTable.tag, row, device_.isTablet());
}

// Rows count from 0, and one out of range changes nothing. Choosing a row loads its texture again
// from the resource, so turns made to the previous overlay are gone, and the strength goes back to
// 10.
void EditToolPanel::leakTableDidSelectRow(int row) {
    const Change change{*this};
    if (row < 0 || row >= leakRowCount()) return;
    leakNumber_ = row;
    leakTable.selectedRow = row;
    loadLeakImage(overlayImageName(leakTable.tag, row));
    editSlider.setValue(10);
    leakPreview();
}

void EditToolPanel::leakPreview() {
    if (!host_.drawsPreviews()) return;  // nothing is shown in batch use
    const Image& preview = host_.previewTier();
    if (preview.empty() || leakImage_.empty()) return;
    std::shared_ptr<prismel::PrismelTwoInputFilter> blend;
    // Frames are laid over the photo by their alpha. The other overlays are screened, which can
    // only lighten: black leaves the photo as it is, and 0.5 over 0.5 gives 0.75.
    if (leakTable.tag == kFrameTag)
        blend = std::make_shared<prismel::PrismelAlphaBlendFilter>();
    else
        blend = std::make_shared<prismel::PrismelScreenBlendFilter>();
    // The overlay is stretched over the whole photo: both inputs are sampled at the same place.
    const Image blended = imageOrEmpty(blendedImage(blend, preview, overlayAtSliderOpacity()));
    // If the blend failed, the preview already on screen stays.
    if (blended.empty()) return;
    showToolPreview(blended);
    host_.stabilize();
}

// Turns the overlay itself, so turns add up and the bake takes the turned image. The transform
// works on bare pixels, so the orientation is applied first and the result is marked Up.
// leakImage() also settles a pending stretch, which setLeakImage would otherwise drop.
void EditToolPanel::turnOverlay(Bitmap (*transform)(const Bitmap&)) {
    const Change change{*this};
    if (leakImage_.empty()) return;
    const Image upright = uprightImage(leakImage());
    setLeakImage(Image(transform(upright.bitmap()), upright.scale(), ImageOrientation::Up));
    leakPreview();
}

void EditToolPanel::leakRotateAction() { turnOverlay(&rotateClockwise); }
void EditToolPanel::leakFlipHAction() { turnOverlay(&flipHorizontal); }
void EditToolPanel::leakFlipVAction() { turnOverlay(&flipVertical); }

}  // namespace ardeno
