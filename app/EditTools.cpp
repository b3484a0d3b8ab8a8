// The edit tools: opening a tool, the value label and preview of its slider, the bake into the
// working image under the progress overlay, cancel, Rotate & Flip, and the film-only preview.
#include <cstdio>

#include "PrismelAlphaBlendFilter.h"
#include "PrismelBrightnessFilter.h"
#include "PrismelContrastFilter.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "PrismelHighlightShadowFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "PrismelSaturationFilter.h"
#include "PrismelScreenBlendFilter.h"
#include "PrismelSharpenFilter.h"
#include "PrismelVignetteFilter.h"
#include "PrismelWhiteBalanceFilter.h"
#include "app/Orientation.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/Resources.h"

namespace ardeno {

using prismel::PrismelFilter;
using prismel::PrismelPicture;

namespace {

// These heights are used twice: editToolsDidLoad lays out the menu and the edit panel with them,
// and slideEditView sizes the panel again on each slide. Both places must agree, or the open panel
// would no longer cover the menu's area.
constexpr double kPhonePanelHeight = 158, kTabletPanelHeight = 203;
constexpr double kSlideUpSeconds = 0.3, kSlideDownSeconds = 0.2;

// The pattern must take exactly one int. Text longer than 31 characters is cut off, but snprintf
// still ends it with a null, so the returned string is well formed.
std::string format(const char* pattern, int n) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

// The limits are written before the value, so setValue meets the new tool's range and not the one
// left by the tool opened before.
void setRange(Slider& slider, double minimum, double maximum, double value) {
    slider.minimumValue = minimum;
    slider.maximumValue = maximum;
    slider.setValue(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Previews

void ViewController::editPreviewTail(const Image& image, bool alwaysFilm) {
    if (batchMode_) return;  // nothing is shown in batch use
    // The old chain is detached before its film filter is dropped, so the source picture no longer
    // feeds a filter that is about to be replaced.
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    // The reset is what makes the fallback below work. When alwaysFilm is set but the lookup
    // filter cannot be created, filter_ is still null here, so makeFilmFilter supplies one instead
    // of the previous filter being reused.
    filter_.reset();
    if (alwaysFilm) {
        auto film = prismel::PrismelFilmLookupFilter::create(filmLook(), kChainExposure);
        if (film)
            filter_ = *film;
        else
            notify(Notice::Kind::Error, film.error());
    }
    if (!filter_) filter_ = makeFilmFilter();
    auto input = std::dynamic_pointer_cast<prismel::PrismelInput>(filter_);
    input->setInputRotation(inputRotationForCode(isRotate_), 0);
    filter_->forceProcessingAtSize(sizeCompressed_);
    showThroughChain(image, previewView_);
}

// Opening puts the panel over the menu, lowered by the margin on phones; closing parks it one unit
// below the screen edge. On a tablet screen 1000 high the menu starts at 1000 - 203 = 797, so the
// panel moves between y = 797 and y = 1001.
void ViewController::slideEditView(bool open, double seconds) {
    const double height = device_.isTablet() ? kTabletPanelHeight : kPhonePanelHeight;
    const double margin = device_.isTablet() ? 0 : marginHeightForiPhoneX_;
    editView.frame = open ? Rect{0, menuView.frame.y + margin, menuView.frame.width, height}
                          : Rect{0, device_.screenBounds().height + 1, menuView.frame.width, height};
    editView.slideSeconds = seconds;
    // The count goes up even when the panel is already at its target frame, so two slides in the
    // same direction can still be told apart.
    ++editView.slides;
}

bool ViewController::loadLeakImage(const ResourceName& name) {
    // The lambda brings both sources, the kept grain texture and a file decoded from the
    // resources, to one Expected, so a missing path and a failed decode share the error branch
    // below.
    const auto decoded = [&]() -> Expected<Image> {
        if (name == kGrainTexture) return grainTexture();  // decoded once and kept
        auto path = resourcePath(name.name, name.type);
        if (!path) return makeError(path.error());
        return decodeImageFile(*path);
    };
    auto image = decoded();
    if (!image) {
        // A missing asset leaves no overlay: previews and bakes then skip the blend.
        notify(Notice::Kind::Error, "The overlay could not be loaded: " + image.error());
        setLeakImage(Image());
        return false;
    }
    setLeakImage(*image);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening a tool

void ViewController::editToolsDidLoad() {
    // The menu is placed flush with the bottom edge, and the edit panel starts just below the
    // screen, which is also where slideEditView leaves it when closing.
    const Size screen = device_.screenBounds();
    const double height = device_.isTablet() ? kTabletPanelHeight : kPhonePanelHeight;
    menuView.frame = {0, screen.height - height, screen.width, height};
    editView.frame = {0, screen.height + 1, screen.width, height};
    for (Button* b : {&rotate90, &rotateFlipH, &rotateFlipV, &leakRotate90, &leakFlipH, &leakFlipV})
        b->hidden = true;
    leakTable.hidden = true;
    // Crop at every window width: the phone app had none on tablets, but here a wide desktop
    // window is the tablet profile.
    editButtonCrop.hidden = false;
    cropBottomView.hidden = true;
    cropBackground.backgroundColor = Colour{0, 0, 0, 0.5};
    const Colour handleColours[4] = {{1, 0, 0, 1}, {1, 0.5, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    // The tag equals the handle's index in cropHandles, 0 to 3, and picks its colour from the
    // table above. The position 0, 0 is only a starting value that carries the 22 by 22 size.
    for (int tag = 0; tag < 4; ++tag) {
        cropHandles[tag].tag = tag;
        cropHandles[tag].alpha = 0.5;
        cropHandles[tag].backgroundColor = handleColours[tag];
        cropHandles[tag].frame = {0, 0, 22, 22};
    }
}

// Shared by editOpen, for frames and dust, and by actionSheet, for the two leak sets. It prepares
// the panel but does not slide it in; that is left to the caller.
void ViewController::showOverlayTool(int code, const std::string& name, const ResourceName& texture) {
    editTool_ = code;
    leakTable.hidden = false;
    editLabelPercent.hidden = true;
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = false;
    // Number 0 belongs to the texture passed in, since the callers ask overlayImageName for row 0.
    // openToolBake later hands this number on as the row of the overlay, so the number, the
    // selected row and the loaded texture have to change together.
    leakNumber_ = 0;
    // Strength is counted in tenths, so an overlay opens at 10, its full strength.
    setRange(editSlider, 0, 10, 10);
    editLabelName.text = name;
    leakTable.tag = code;
    leakTable.rows = leakRowCount();
    ++leakTable.reloads;
    leakTable.scrolledToRow = 0;
    leakTable.selectedRow = 0;
    // The texture has to be in place before the preview blends it. The result is not checked
    // because a failed load has already told the user and left an empty overlay, with which a
    // later bake changes nothing.
    loadLeakImage(texture);
    leakPreview();
}

void ViewController::editOpen(Button& sender) {
    // This is a named local so that it lives until the method is left, including through the early
    // returns below.
    const ScreenChange change{changes, &toolChanged};
    const bool tablet = device_.isTablet();

    editLabelPercent.text = "0%";
    // Controls are put back to a common state first, because the tool opened before may have moved
    // or hidden them: Frames lowers the list to 28, and Rotate & Flip hides the slider and Cancel.
    leakTable.frame.y = 0;
    leakTable.hidden = true;
    editLabelPercent.hidden = editSlider.hidden = editConfirm.hidden = editCancel.hidden = false;
    // Reconfiguring from another tool: only this tool's extra controls stay.
    rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = true;
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
    // Frames and Dust & Scratch move some of these controls on tablets, so the usual places are
    // restored on every opening, before the branches below adjust them.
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
    // The button is recognised by its address, not by a tag or title, so sender must be the
    // editor's own button object and not a copy.
    for (const auto& [button, code] : sliderTools)
        if (&sender == button) {
            const EditToolSpec& tool = *editToolForCode(code);
            editTool_ = code;
            setRange(editSlider, tool.minimum, tool.maximum, tool.start);
            editLabelPercent.text = tool.valueLabel(tool.start);
            editLabelName.text = tool.name;
            known = true;
        }

    // Nothing is drawn for a slider tool at this point; its first preview comes from
    // editSliderAction.
    if (known) {
        // A slider tool: set up from its declaration above.
    } else if (&sender == &editButtonGrain) {
        const EditToolSpec& grain = *editToolForCode(EditCode::Grain);
        editTool_ = EditCode::Grain;
        setRange(editSlider, grain.minimum, grain.maximum, grain.start);
        // The slider counts tenths, so the value is multiplied by ten for the label: a start of 7
        // would read 70%.
        editLabelPercent.text = format("%d%%", nearestInteger(static_cast<float>(grain.start * 10)));
        editLabelName.text = grain.name;
        loadLeakImage(kGrainTexture);
        grainPreview();
    } else if (&sender == &editButtonRotateFlip) {
        editTool_ = EditCode::RotateFlip;
        // Cancel is hidden because the turn and flip buttons change the working image at once,
        // which leaves nothing pending to discard. Going back is a matter for undo.
        editSlider.hidden = editLabelPercent.hidden = editCancel.hidden = true;
        rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = false;
        editLabelName.text = editToolForCode(EditCode::RotateFlip)->name;
    } else if (&sender == &editButtonCrop) {
        const EditToolSpec& crop = *editToolForCode(EditCode::Crop);
        editTool_ = EditCode::Crop;
        setRange(editSlider, crop.minimum, crop.maximum, crop.start);
        editLabelPercent.text = crop.name;
        editLabelName.text = crop.name;
        editSlider.hidden = true;
        openCropTool();
    } else if (&sender == &editButtonLeak) {
        // The set is chosen on a sheet; its handler opens the panel.
        Alert sheet;
        sheet.tag = kLeakSheetTag;
        const char* titles[] = {"Light Leaks 1", "Light Leaks 2", "Cancel"};
        for (int index = 0; index < 3; ++index)
            sheet.actions.push_back({titles[index], [this, index] {
                                         // Only the tag is filled in, as actionSheet reads nothing
                                         // else from the alert. The index is captured by value, so
                                         // each entry reports its own position; the editor itself
                                         // is captured by pointer and must outlive the sheet.
                                         Alert pressed;
                                         pressed.tag = kLeakSheetTag;
                                         actionSheet(pressed, index);
                                     }});
        presentedAlert = sheet;
        // Returning here skips the slide at the end. editTool_ also keeps its earlier code until
        // actionSheet has a choice to act on.
        return;
    } else if (&sender == &editButtonLeak2) {
        // With the slider hidden, a frame is baked at the 10 that showOverlayTool sets.
        editSlider.hidden = true;
        showOverlayTool(EditCode::Frames, editToolForCode(EditCode::Frames)->name,
                        overlayImageName(kFrameTag, 0));
        leakTable.frame.y = 28;
        if (tablet) editLabelName.frame = {20, 143, 364, 36};
    } else if (&sender == &editButtonDustScratch) {
        showOverlayTool(EditCode::DustScratch, panelName(*editToolForCode(EditCode::DustScratch), tablet),
                        overlayImageName(kDustTag, 0));
        if (tablet) {
            editLabelName.frame = {20, 143, 364, 36};
            editSlider.frame = {446, 123, 284, 34};
            editCancel.frame = {428, 157, 44, 44};
            editConfirm.frame = {704, 157, 44, 44};
        }
    } else if (!known) {
        // Leaving before the slide keeps the panel where it is, and editTool_ is not changed.
        return;  // not a tool button
    }
    slideEditView(true, kSlideUpSeconds);
}

// The tag tells which sheet was answered. For the leak sheet, button 0 opens code 20 and button 1
// opens code 23; these codes are not neighbours, so the code cannot be worked out by adding the
// index.
void ViewController::actionSheet(const Alert& sheet, int buttonIndex) {
    const ScreenChange change{changes, &toolChanged};
    if (sheet.tag == 5) return renderAndShare_.instagramSheetClicked(buttonIndex);  // the Instagram choice
    if (sheet.tag != kLeakSheetTag) return;
    if (buttonIndex != 0 && buttonIndex != 1) return;  // "Cancel" opens nothing
    const int code = buttonIndex == 0 ? EditCode::Leak : EditCode::Leak2;
    showOverlayTool(code, editToolForCode(code)->name, overlayImageName(code, 0));
    slideEditView(true, kSlideUpSeconds);
}

// ---------------------------------------------------------------------------------------------
// The slider

void ViewController::editSliderValueChanged(double value) {
    const ScreenChange change{changes, &toolChanged};
    editSlider.setValue(value);
    editSliderVC();
}

void ViewController::editSliderVC() {
    const int code = editTool_;
    const EditToolSpec* tool = editToolForCode(code);
    // The limits let codes 11 to 24 through. Crop (25) and Frames (26) stop here, since their
    // slider is hidden and has no value to show.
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

// Redraws the preview for the slider's present value, choosing the route by the open tool.
// Overlays and grain blend a texture, while the slider tools run one filter.
void ViewController::editSliderAction() {
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    if (frameImagePreview_.empty()) return;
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
    // Frames, Crop and Rotate & Flip end here because they declare no filter.
    if (!tool || !tool->makeFilter) return;
    // The filter starts from the stored preview image each time and not from its own last result,
    // so going from +20% to +35% shows 35%, not the two added together. The session is untouched
    // until the bake.
    editPreviewTail(imageOrEmpty(
        filteredImage(frameImagePreview_, tool->makeFilter(static_cast<float>(editSlider.value)))));
}

void ViewController::grainPreview() {
    if (batchMode_) return;
    if (frameImagePreview_.empty() || leakImage_.empty()) return;
    // The texture's opacity carries the strength, so moving the slider needs a new blend but no
    // new texture.
    const Image grained = imageOrEmpty(blendedImage(std::make_shared<prismel::PrismelOverlayBlendFilter>(),
                                                    frameImagePreview_, overlayAtSliderOpacity()));
    editPreviewTail(grained);
    stabilizePrismel();
}

// ---------------------------------------------------------------------------------------------
// Bake, cancel, Rotate & Flip

void ViewController::editSave() {
    // Neither case has image work to wait for, so editSaveAction handles both at once, without the
    // overlay.
    if (editTool_ == EditCode::RotateFlip || session_.empty()) return editSaveAction();
    // The bake runs on the worker; the screen changes when its result is back on the main thread.
    // The bake runs on the worker with a copy of the session and of the tool's settings; the
    // screen takes its result over when it is back on the main thread.
    auto result = std::make_shared<BakeResult>();
    isEditing_ = true;
    // The captures are evaluated here, before the work starts, so the bake uses the settings as
    // they were at confirmation. The worker's lambda does not capture the editor and must stay
    // that way; only the completion touches its members.
    HUD.showWhileExecuting(
        [session = session_, bake = openToolBake(), device = device_, batch = batchMode_, result]() mutable {
            *result = editSaveWork(std::move(session), bake, device, batch);
        },
        [this, result] { finishEditSave(std::move(*result)); });
}

void ViewController::editSaveAction() {
    const int code = editTool_;
    if (code == EditCode::RotateFlip) {
        // Each of its buttons has already changed the working image.
        leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
        rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = true;
        slideEditView(false, kSlideDownSeconds);
        isEditing_ = false;
        toolChanged.notifyObservers();
        changes.notifyObservers();
        return;
    }
    if (session_.empty()) {
        isEditing_ = false;
        return;
    }
    isEditing_ = true;
    // The direct route runs the same two stages as editSave, but on the calling thread. That must
    // be the main thread, as finishEditSave asserts it. editSaveWork receives a copy, so session_
    // is not changed while baking.
    finishEditSave(editSaveWork(session_, openToolBake(), device_, batchMode_));
}

// Gathers from the widgets what a bake needs, so the baking code never has to read them from the
// worker.
ViewController::ToolBake ViewController::openToolBake() const {
    ToolBake bake;
    bake.code = editTool_;
    bake.value = editSlider.value;
    bake.row = leakNumber_;
    const bool overlay = bake.code == EditCode::Leak || bake.code == EditCode::DustScratch ||
                         bake.code == EditCode::Leak2 || bake.code == EditCode::Frames;
    // An overlay that failed to load stays empty in the bake, and bakeOpenTool then returns
    // success without touching the photo.
    if (overlay && !leakImage_.empty()) bake.overlay = leakImage();
    if (bake.code == EditCode::Crop)
        bake.cropRegion =
            cropRegion(cropGrid.frame, {cropBackground.frame.width, cropBackground.frame.height});
    return bake;
}

ViewController::BakeResult ViewController::editSaveWork(EditSession session, const ToolBake& bake,
                                                        const DeviceProfile& device, bool batch) {
    BakeResult result;
    // The bake must finish before the session is moved into the result, and the tiers are made
    // from the moved session because the parameter no longer holds it.
    result.status = bakeOpenTool(session, bake, result.grain);
    result.session = std::move(session);
    // The new working image's tiers are image work too: made here, off the main thread.
    result.tiers = makeTiers(result.session, device, batch);
    return result;
}

Expected<void> ViewController::bakeOpenTool(EditSession& session, const ToolBake& bake,
                                            std::optional<std::pair<Image, prismel::Size>>& grain) {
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
            // The size is copied out before bakeGrain runs, because working refers into the
            // session's current image and may not be valid once that image is replaced.
            const prismel::Size size{static_cast<double>(working.width()),
                                     static_cast<double>(working.height())};
            auto texture = session.bakeGrain(value);
            if (!texture) return makeError(texture.error());
            // The texture is handed over only after a successful bake, so a failed one leaves
            // grain empty.
            grain.emplace(std::move(*texture), size);
            return {};
        }
        case EditCode::Crop:
            // Without a region the crop counts as done and the image stays as it is; an empty
            // return means success here, not failure.
            if (!bake.cropRegion) return {};
            return session.crop(*bake.cropRegion);
        default: {
            const EditToolSpec* tool = editToolForCode(code);
            if (!tool || !tool->makeFilter) return {};
            return session.bakeTool(code, value);
        }
    }
}

void ViewController::finishEditSave(BakeResult result) {
    assertMainThread("An edit was baked");
    // A bake that brought no image keeps the photo as it was; the user is told.
    if (!result.status) notify(Notice::Kind::Error, result.status.error());
    adoptBake(result);
    // editSaveWork has already made the tiers, so they are marked as built before pickedPhoto
    // runs.
    tiersBuilt_ = true;
    const int code = editTool_;
    if (code == EditCode::Leak || code == EditCode::DustScratch || code == EditCode::Leak2 ||
        code == EditCode::Frames)
        leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
    if (code == EditCode::Crop) {
        cropBottomView.hidden = true;
        originalButton.hidden = false;
    }
    pickedPhoto();
    updatePreview();
    slideEditView(false, kSlideDownSeconds);
    // The flag is cleared only after the photo and the preview have been renewed, so both calls
    // still run as part of the edit. The observers are told last and find the finished state.
    isEditing_ = false;
    toolChanged.notifyObservers();
    changes.notifyObservers();
}

// Cancel has no image to restore, because previews never write to the session. updatePreview
// simply draws the photo again without the open tool's effect.
void ViewController::editClose() {
    const ScreenChange change{changes, &toolChanged};
    if (editTool_ == EditCode::Crop) {
        cropBottomView.hidden = true;
        originalButton.hidden = false;
    }
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
    updatePreview();
    slideEditView(false, kSlideDownSeconds);
}

void ViewController::transformWorkingImage(EditStep::Turn turn) {
    if (session_.empty()) return;
    isEditing_ = true;
    // The state has to be taken before the turn and handed to keepForUndo after it. That method
    // compares the two bitmaps' data pointers and records nothing when they are the same, so
    // calling it before the turn would lose the step.
    EditState before = currentEditState();
    session_.turn(turn);
    keepForUndo(std::move(before));
    pickedPhoto();
    updatePreview();
    isEditing_ = false;
    historyChanged.notifyObservers();
    changes.notifyObservers();
}

void ViewController::rotate90Action() { transformWorkingImage(EditStep::Turn::Clockwise); }
void ViewController::rotateFlipHAction() { transformWorkingImage(EditStep::Turn::FlipHorizontal); }
void ViewController::rotateFlipVAction() { transformWorkingImage(EditStep::Turn::FlipVertical); }

// Shows the stored preview with the film look alone, leaving out the open tool's effect. The
// slider keeps its value, so the next editSliderAction brings the effect back.
void ViewController::resetEditValue() {
    if (frameImagePreview_.empty()) return;
    editPreviewTail(frameImagePreview_, true);
}

}  // namespace ardeno
