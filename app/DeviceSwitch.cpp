// The editor switching between the phone and the tablet profile in place: a window crossing its
// breakpoint keeps its one controller, with the photo, the history and every choice on it; only
// what is sized by the profile is made again.
#include "app/ViewController.h"

namespace ardeno {

namespace {
constexpr double kPhonePanelHeight = 158, kTabletPanelHeight = 203;
}

void ViewController::setDeviceProfile(DeviceProfile device) {
    assertMainThread("The device profile was switched");
    if (device == device_) return;
    const ScreenChange change{changes};
    // A frame still being drawn at the old sizes would land after the first one at the new sizes.
    settlePreview();
    const double oldScreenHeight = device_.screenBounds().height;
    const bool toolOpen = editView.frame.y <= oldScreenHeight;
    Panel& movieBackground = renderAndShare_.movieBackground;
    const bool renderOpen = movieBackground.frame.y <= oldScreenHeight;
    // No film applied since the photo was opened: the original is the preview tier itself.
    const bool originalIsTier = originalSource_.bitmap().data() == frameImagePreview_.bitmap().data();
    device_ = std::move(device);

    const Size screen = device_.screenBounds();
    const double panelHeight = device_.isTablet() ? kTabletPanelHeight : kPhonePanelHeight;
    marginHeightForiPhoneX_ = device_.isTablet() ? 0 : device_.marginHeightForiPhoneX();
    menuView.frame = {0, screen.height - panelHeight, screen.width, panelHeight};
    editView.frame = toolOpen ? Rect{0, menuView.frame.y + marginHeightForiPhoneX_, screen.width, panelHeight}
                              : Rect{0, screen.height + 1, screen.width, panelHeight};
    const double renderHeight = device_.isTablet() ? 203 : 158;
    movieBackground.frame = {0, renderOpen ? menuBottomView.frame.y : screen.height + 1, screen.width,
                             renderHeight};
    // Crop is offered on both profiles (a desktop window is the tablet profile once wide); a crop
    // open across the switch keeps its box, mapped over the photo at the new size.

    // The tiers at the profile's sizes, from the working image as it is.
    if (!session_.empty() && !frameImagePreview_.empty()) {
        buildTiers();
        app_.setThumbnailImage(frameImageThumbnail_);
        previewMood_.reset();
        if (originalIsTier) originalSource_ = frameImagePreview_;
    }
    // The strips' cells at the profile's cell size, the selection as it was.
    filterCells_.clear();
    const auto category = filterTableCategory.selectedRow;
    const auto film = filterTableFilter.selectedRow;
    reloadFilmStrip();
    filterTableCategory.selectedRow = category;
    filterTableFilter.selectedRow = film;
    // The overlay list's thumbnails come in the profile's size.
    if (!leakTable.hidden) ++leakTable.reloads;
    toolChanged.notifyObservers();
    renderAndShare_.changes.notifyObservers();
}

}  // namespace ardeno
