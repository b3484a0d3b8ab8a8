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
#include "app/ViewController.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/Resources.h"

namespace ardeno {

using prismel::PrismelFilter;
using prismel::PrismelPicture;

namespace {

constexpr double kPhonePanelHeight = 158, kTabletPanelHeight = 203;
constexpr double kSlideUpSeconds = 0.3, kSlideDownSeconds = 0.2;

std::string format(const char* pattern, int n) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

void setRange(Slider& slider, double minimum, double maximum, double value) {
    slider.minimumValue = minimum;
    slider.maximumValue = maximum;
    slider.setValue(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared chain steps

Image ViewController::filteredImage(const Image& input, const std::shared_ptr<PrismelFilter>& filter) {
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    sourcePicture_ = std::make_shared<PrismelPicture>(input);
    filter_ = filter;
    sourcePicture_->addTarget(filter);
    filter->useNextFrameForImageCapture();
    sourcePicture_->processImage();
    Image result = filter->imageFromCurrentFramebuffer();
    sourcePicture_->removeAllTargets();
    filter->removeAllTargets();
    return result;
}

Image ViewController::blendedImage(const std::shared_ptr<prismel::PrismelTwoInputFilter>& blend,
                                   const Image& base, const Image& overlay) {
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    sourcePicture_ = std::make_shared<PrismelPicture>(base);
    filter_ = blend;
    // The base has been processed when the blend is added, so it reaches the blend at once as
    // its first input; the overlay's frame then completes the pair.
    blend->useNextFrameForImageCapture();
    sourcePicture_->processImage();
    sourcePicture_->addTarget(blend);
    auto overlayPicture = std::make_shared<PrismelPicture>(overlay);
    overlayPicture->addTarget(blend);
    blend->useNextFrameForImageCapture();
    overlayPicture->processImage();
    Image result = blend->imageFromCurrentFramebuffer();
    sourcePicture_->removeAllTargets();
    overlayPicture->removeAllTargets();
    blend->removeAllTargets();
    return result;
}

std::shared_ptr<PrismelFilter> ViewController::makeToolFilter(int code, float v) {
    switch (code) {
        case EditCode::Exposure: {
            auto f = std::make_shared<prismel::PrismelExposureFilter>();
            f->setExposure(v);
            return f;
        }
        case EditCode::Brightness: {
            auto f = std::make_shared<prismel::PrismelBrightnessFilter>();
            f->setBrightness(v);
            return f;
        }
        case EditCode::Contrast: {
            auto f = std::make_shared<prismel::PrismelContrastFilter>();
            f->setContrast(v + 1.0f);
            return f;
        }
        case EditCode::Saturation: {
            auto f = std::make_shared<prismel::PrismelSaturationFilter>();
            f->setSaturation(v + 1.0f);
            return f;
        }
        case EditCode::Vignette: {
            auto f = std::make_shared<prismel::PrismelVignetteFilter>();
            const float start = 1.0f - (v * 0.3f + 0.35f);
            f->setVignetteStart(start);
            f->setVignetteEnd(start + 0.5);
            return f;
        }
        case EditCode::Sharpen: {
            auto f = std::make_shared<prismel::PrismelSharpenFilter>();
            f->setSharpness(v);
            return f;
        }
        case EditCode::Temperature: {
            auto f = std::make_shared<prismel::PrismelWhiteBalanceFilter>();
            f->setTemperature(temperatureForSlider(v));
            return f;
        }
        case EditCode::Highlights: {
            auto f = std::make_shared<prismel::PrismelHighlightShadowFilter>();
            f->setHighlights(1.0f - v);
            return f;
        }
        case EditCode::Shadows: {
            auto f = std::make_shared<prismel::PrismelHighlightShadowFilter>();
            f->setShadows(v);
            return f;
        }
        default:
            return nullptr;
    }
}

void ViewController::editPreviewTail(const Image& image, bool alwaysFilm) {
    if (batchMode_) return;  // nothing is shown in batch use
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    filter_.reset();
    if (alwaysFilm) {
        auto film = prismel::PrismelFilmLookupFilter::create(app_);
        if (film)
            filter_ = *film;
        else
            std::fprintf(stderr, "%s\n", film.error().c_str());
    }
    if (!filter_) filter_ = makeFilmFilter();
    auto input = std::dynamic_pointer_cast<prismel::PrismelInput>(filter_);
    input->setInputRotation(inputRotationForCode(isRotate_), 0);
    filter_->forceProcessingAtSize(sizeCompressed_);
    showThroughChain(image, previewView_);
}

void ViewController::slideEditView(bool open, double seconds) {
    const double height = device_.isTablet() ? kTabletPanelHeight : kPhonePanelHeight;
    const double margin = device_.isTablet() ? 0 : marginHeightForiPhoneX_;
    editView.frame = open ? Rect{0, menuView.frame.y + margin, menuView.frame.width, height}
                          : Rect{0, device_.screenBounds().height + 1, menuView.frame.width, height};
    editView.slideSeconds = seconds;
    ++editView.slides;
}

bool ViewController::loadLeakImage(const ResourceName& name) {
    auto path = resourcePath(name.name, name.type);
    auto image = path ? decodeImageFile(*path) : Expected<Image>(makeError(path.error()));
    if (!image) {
        // A missing asset leaves no overlay: previews and bakes then skip the blend.
        std::fprintf(stderr, "%s\n", image.error().c_str());
        leakImage_ = Image();
        return false;
    }
    leakImage_ = *image;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening a tool

void ViewController::editToolsDidLoad() {
    const Size screen = device_.screenBounds();
    const double height = device_.isTablet() ? kTabletPanelHeight : kPhonePanelHeight;
    menuView.frame = {0, screen.height - height, screen.width, height};
    editView.frame = {0, screen.height + 1, screen.width, height};
    for (Button* b : {&rotate90, &rotateFlipH, &rotateFlipV, &leakRotate90, &leakFlipH, &leakFlipV})
        b->hidden = true;
    leakTable.hidden = true;
    editButtonCrop.hidden = device_.isTablet();
    cropBottomView.hidden = true;
    cropBackground.backgroundColor = Colour{0, 0, 0, 0.5};
    const Colour handleColours[4] = {{1, 0, 0, 1}, {1, 0.5, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    for (int tag = 0; tag < 4; ++tag) {
        cropHandles[tag].tag = tag;
        cropHandles[tag].alpha = 0.5;
        cropHandles[tag].backgroundColor = handleColours[tag];
        cropHandles[tag].frame = {0, 0, 22, 22};
    }
}

void ViewController::showOverlayTool(int code, const std::string& name, const ResourceName& texture) {
    editTool_ = code;
    leakTable.hidden = false;
    editLabelPercent.hidden = true;
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = false;
    leakNumber_ = 0;
    setRange(editSlider, 0, 10, 10);
    editLabelName.text = name;
    leakTable.tag = code;
    leakTable.rows = leakRowCount();
    ++leakTable.reloads;
    leakTable.scrolledToRow = 0;
    leakTable.selectedRow = 0;
    loadLeakImage(texture);
    leakPreview();
}

void ViewController::editOpen(Button& sender) {
    const bool tablet = device_.isTablet();
    if (tablet && &sender == &editButtonCrop) return;  // tablets have no crop tool

    editLabelPercent.text = "0%";
    leakTable.frame.y = 0;
    leakTable.hidden = true;
    editLabelPercent.hidden = editSlider.hidden = editConfirm.hidden = editCancel.hidden = false;
    // Reconfiguring from another tool: only this tool's extra controls stay.
    rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = true;
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
    if (tablet) {
        editLabelName.frame = {20, 84, 364, 36};
        editSlider.frame = {446, 103, 284, 34};
        editCancel.frame = {428, 139, 44, 44};
        editConfirm.frame = {704, 139, 44, 44};
    }

    struct SliderTool {
        const Button* button;
        int code;
        double minimum, maximum;
        const char* name;
    };
    const SliderTool sliderTools[] = {
        {&editButtonExposure, EditCode::Exposure, -0.5, 0.5, "Exposure"},
        {&editButtonBrightness, EditCode::Brightness, -0.5, 0.5, "Brightness"},
        {&editButtonContrast, EditCode::Contrast, -0.5, 0.5, "Contrast"},
        {&editButtonSaturation, EditCode::Saturation, -1.0, 1.0, "Saturation"},
        {&editButtonVignette, EditCode::Vignette, 0, 1.0, "Vignette"},
        {&editButtonSharpen, EditCode::Sharpen, -0.5, 0.5, "Sharpen"},
        {&editButtonHighlights, EditCode::Highlights, 0, 1.0, "Highlights"},
        {&editButtonShadows, EditCode::Shadows, 0, 1.0, "Shadows"},
    };
    bool known = false;
    for (const SliderTool& tool : sliderTools)
        if (&sender == tool.button) {
            editTool_ = tool.code;
            setRange(editSlider, tool.minimum, tool.maximum, 0);
            editLabelName.text = tool.name;
            known = true;
        }

    if (&sender == &editButtonTemperature) {
        editTool_ = EditCode::Temperature;
        setRange(editSlider, 10, 100, 55);
        editLabelPercent.text = "5500K";
        editLabelName.text = "Temperature";
    } else if (&sender == &editButtonGrain) {
        editTool_ = EditCode::Grain;
        setRange(editSlider, 0, 10, 7);
        editLabelPercent.text = "70%";
        editLabelName.text = "Grain";
        loadLeakImage(kGrainTexture);
        grainPreview();
    } else if (&sender == &editButtonRotateFlip) {
        editTool_ = EditCode::RotateFlip;
        editSlider.hidden = editLabelPercent.hidden = editCancel.hidden = true;
        rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = false;
        editLabelName.text = "Rotate & Flip";
    } else if (&sender == &editButtonCrop) {
        editTool_ = EditCode::Crop;
        setRange(editSlider, 0, 1, 0);
        editLabelPercent.text = "Crop";
        editLabelName.text = "Crop";
        editSlider.hidden = true;
        openCropTool();
    } else if (&sender == &editButtonLeak) {
        // The set is chosen on a sheet; its handler opens the panel.
        Alert sheet;
        sheet.tag = kLeakSheetTag;
        const char* titles[] = {"Light Leaks 1", "Light Leaks 2", "Cancel"};
        for (int index = 0; index < 3; ++index)
            sheet.actions.push_back({titles[index], [this, index] {
                                         Alert pressed;
                                         pressed.tag = kLeakSheetTag;
                                         actionSheet(pressed, index);
                                     }});
        presentedAlert = sheet;
        return;
    } else if (&sender == &editButtonLeak2) {
        editSlider.hidden = true;
        showOverlayTool(EditCode::Frames, "Frames", overlayImageName(kFrameTag, 0));
        leakTable.frame.y = 28;
        if (tablet) editLabelName.frame = {20, 143, 364, 36};
    } else if (&sender == &editButtonDustScratch) {
        showOverlayTool(EditCode::DustScratch, tablet ? "Dust & Scratches" : "Dust & Scratch",
                        overlayImageName(kDustTag, 0));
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

void ViewController::actionSheet(const Alert& sheet, int buttonIndex) {
    if (sheet.tag == 5) return instagramSheetClicked(buttonIndex);  // the Instagram choice
    if (sheet.tag != kLeakSheetTag) return;
    if (buttonIndex != 0 && buttonIndex != 1) return;  // "Cancel" opens nothing
    const int code = buttonIndex == 0 ? EditCode::Leak : EditCode::Leak2;
    showOverlayTool(code, buttonIndex == 0 ? "Light Leaks 1" : "Light Leaks 2", overlayImageName(code, 0));
    slideEditView(true, kSlideUpSeconds);
}

// ---------------------------------------------------------------------------------------------
// The slider

void ViewController::editSliderValueChanged(double value) {
    editSlider.setValue(value);
    editSliderVC();
}

void ViewController::editSliderVC() {
    const int code = editTool_;
    if (code < EditCode::Exposure || code > EditCode::Grain) return;
    const float v = static_cast<float>(editSlider.value);
    const int n = nearestInteger(v * 100.0f);
    switch (code) {
        case EditCode::Temperature:
            editSlider.setValue(nearestInteger(v));
            editLabelPercent.text = format("%dK", static_cast<int>(editSlider.value) * 100);
            return;
        case EditCode::Leak:
        case EditCode::DustScratch:
        case EditCode::Leak2:
            // Overlay strengths move in whole tenths.
            editSlider.setValue(nearestInteger(v));
            return;
        case EditCode::RotateFlip:
            return;
        default:
            break;
    }
    // Grain shows tenths of its 0 to 10 range as percent; its sign comes from n before that.
    const int printed = code == EditCode::Grain ? n / 10 : n;
    editLabelPercent.text = n == 0 ? "0%" : format(n < 0 ? "%d%%" : "+%d%%", printed);
}

void ViewController::editSliderAction() {
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    app_.setFilterName(filterPreviewName_);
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
    auto tool = makeToolFilter(code, static_cast<float>(editSlider.value));
    if (!tool) return;
    editPreviewTail(filteredImage(frameImagePreview_, tool));
}

void ViewController::grainPreview() {
    if (batchMode_) return;
    if (frameImagePreview_.empty() || leakImage_.empty()) return;
    const Image grained = blendedImage(std::make_shared<prismel::PrismelOverlayBlendFilter>(),
                                       frameImagePreview_, overlayAtSliderOpacity());
    editPreviewTail(grained);
    stabilizePrismel();
}

// ---------------------------------------------------------------------------------------------
// Bake, cancel, Rotate & Flip

void ViewController::editSave() {
    HUD.showWhileExecuting([this] { editSaveAction(); });
}

void ViewController::editSaveAction() {
    const int code = editTool_;
    isEditing_ = true;
    if (code == EditCode::RotateFlip) {
        // Each of its buttons has already changed the working image.
        leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
        rotate90.hidden = rotateFlipH.hidden = rotateFlipV.hidden = true;
        slideEditView(false, kSlideDownSeconds);
        isEditing_ = false;
        return;
    }
    if (frameImageResize_.empty()) {
        isEditing_ = false;
        return;
    }
    const ImageOrientation orientation = frameImageResize_.imageOrientation();
    auto keepTag = [&](const Image& baked) {
        if (!baked.empty()) frameImageResize_ = Image(baked.bitmap(), 1.0, orientation);
    };
    const float v = static_cast<float>(editSlider.value);
    switch (code) {
        case EditCode::Leak:
        case EditCode::DustScratch:
        case EditCode::Leak2:
        case EditCode::Frames: {
            std::shared_ptr<prismel::PrismelTwoInputFilter> blend;
            if (code == EditCode::Frames)
                blend = std::make_shared<prismel::PrismelAlphaBlendFilter>();
            else
                blend = std::make_shared<prismel::PrismelScreenBlendFilter>();
            if (!leakImage_.empty())
                keepTag(blendedImage(blend, frameImageResize_, overlayAtSliderOpacity()));
            leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
            break;
        }
        case EditCode::Grain: {
            // Stretched once to the photo's size, so the grain keeps its scale on the full image.
            if (loadLeakImage(kGrainTexture)) {
                const Bitmap& working = frameImageResize_.bitmap();
                const Image resized = resizedImage(leakImage_, {static_cast<double>(working.width()),
                                                                static_cast<double>(working.height())});
                if (!resized.empty()) leakImage_ = resized;
                keepTag(blendedImage(std::make_shared<prismel::PrismelOverlayBlendFilter>(),
                                     frameImageResize_, overlayAtSliderOpacity()));
            }
            break;
        }
        case EditCode::Crop:
            if (!device_.isTablet()) cropWorkingImage();
            break;
        default:
            if (auto tool = makeToolFilter(code, v)) keepTag(filteredImage(frameImageResize_, tool));
            break;
    }
    app_.setFilterName(filterPreviewName_);
    pickedPhoto();
    updatePreview();
    slideEditView(false, kSlideDownSeconds);
    isEditing_ = false;
}

void ViewController::editClose() {
    if (editTool_ == EditCode::Crop) {
        cropBottomView.hidden = true;
        originalButton.hidden = false;
    }
    leakRotate90.hidden = leakFlipH.hidden = leakFlipV.hidden = true;
    updatePreview();
    slideEditView(false, kSlideDownSeconds);
}

void ViewController::transformWorkingImage(Bitmap (*transform)(const Bitmap&)) {
    if (frameImageResize_.empty()) return;
    isEditing_ = true;
    const Image upright = uprightImage(frameImageResize_);
    frameImageResize_ = Image(transform(upright.bitmap()), upright.scale(), ImageOrientation::Up);
    app_.setFilterName(filterPreviewName_);
    pickedPhoto();
    updatePreview();
    isEditing_ = false;
}

void ViewController::rotate90Action() { transformWorkingImage(&rotateClockwise); }
void ViewController::rotateFlipHAction() { transformWorkingImage(&flipHorizontal); }
void ViewController::rotateFlipVAction() { transformWorkingImage(&flipVertical); }

void ViewController::resetEditValue() {
    if (frameImagePreview_.empty()) return;
    app_.setFilterName(filterPreviewName_);
    editPreviewTail(frameImagePreview_, true);
}

}  // namespace ardeno
