// The overlay tools' list and preview: light leaks, dust and scratches, and frames blended over the
// preview tier and then through the film, and the quarter turns and mirrors of the overlay.
#include "PrismelAlphaBlendFilter.h"
#include "PrismelScreenBlendFilter.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"

namespace ardeno {

Image ViewController::leakImageByApplyingAlpha() const {
    if (leakImage_.empty()) return {};
    const float opacity = static_cast<float>(editSlider.value) / 10.0f;
    return imageWithOpacity(leakImage(), opacity);
}

Image ViewController::overlayAtSliderOpacity() const {
    return overlayAtStrength(leakImage(), editSlider.value);
}

int ViewController::leakRowCount() const { return overlayRowCount(leakTable.tag); }

ResourceName ViewController::leakCellForRow(int row) const {
    return overlayThumbnailName(leakTable.tag, row, device_.isTablet());
}

void ViewController::leakTableDidSelectRow(int row) {
    const ScreenChange change{changes, &toolChanged};
    if (row < 0 || row >= leakRowCount()) return;
    leakNumber_ = row;
    leakTable.selectedRow = row;
    loadLeakImage(overlayImageName(leakTable.tag, row));
    editSlider.setValue(10);
    leakPreview();
}

void ViewController::leakPreview() {
    if (batchMode_) return;  // nothing is shown in batch use
    if (sourcePicture_) sourcePicture_->removeAllTargets();
    if (filter_) filter_->removeAllTargets();
    if (frameImagePreview_.empty() || leakImage_.empty()) return;
    std::shared_ptr<prismel::PrismelTwoInputFilter> blend;
    if (leakTable.tag == kFrameTag)
        blend = std::make_shared<prismel::PrismelAlphaBlendFilter>();
    else
        blend = std::make_shared<prismel::PrismelScreenBlendFilter>();
    // The overlay is stretched over the whole photo: both inputs are sampled at the same place.
    const Image blended = imageOrEmpty(blendedImage(blend, frameImagePreview_, overlayAtSliderOpacity()));
    if (blended.empty()) return;
    editPreviewTail(blended);
    stabilizePrismel();
}

namespace {

Image turned(const Image& image, Bitmap (*transform)(const Bitmap&)) {
    const Image upright = uprightImage(image);
    return Image(transform(upright.bitmap()), upright.scale(), ImageOrientation::Up);
}

}  // namespace

void ViewController::leakRotateAction() {
    const ScreenChange change{changes, &toolChanged};
    if (leakImage_.empty()) return;
    setLeakImage(turned(leakImage(), &rotateClockwise));
    leakPreview();
}

void ViewController::leakFlipHAction() {
    const ScreenChange change{changes, &toolChanged};
    if (leakImage_.empty()) return;
    setLeakImage(turned(leakImage(), &flipHorizontal));
    leakPreview();
}

void ViewController::leakFlipVAction() {
    const ScreenChange change{changes, &toolChanged};
    if (leakImage_.empty()) return;
    setLeakImage(turned(leakImage(), &flipVertical));
    leakPreview();
}

}  // namespace ardeno
